/*
 * Lists the folders the cleaner may treat. Temporary folders come first, from the environment,
 * then the user's cache folder when one is known. On request, junk folders below the host's root
 * folder follow, marked as system rows.
 */
#include "cleaner/candidate_folders.h"

#include <optional>

#include "platform/drives/host_roots.h"
#include "platform/xdg/folders.h"

namespace talvo {
namespace {

void add_temporary_rows(std::vector<CandidateFolder>& folders) {
  const std::optional<std::string> temp = platform::environment_text("TEMP");
  const std::optional<std::string> tmp = platform::environment_text("TMP");
  if (temp) folders.push_back({*temp});
  if (tmp) folders.push_back({*tmp});
  // This host rarely sets either; its own temporary folder takes their place.
  if (!temp && !tmp) folders.push_back({platform::environment_text("TMPDIR").value_or("/tmp")});
}

void add_system_rows(std::vector<CandidateFolder>& folders, const std::filesystem::path& root) {
  for (const char* folder : {"var/tmp", "var/crash", "var/lib/systemd/coredump"}) {
    // Each relative name is joined below root, e.g. root "/" with "var/tmp" gives "/var/tmp"; true
    // marks the row as system, where other owners' files may go.
    folders.push_back({(root / folder).native(), true});
  }
}

}  // namespace

std::vector<CandidateFolder> candidate_folders(bool system_rows) {
  std::vector<CandidateFolder> folders;
  add_temporary_rows(folders);
  if (const std::optional<std::filesystem::path> cache = platform::cache_home()) {
    folders.push_back({cache->native()});
  }
  if (system_rows) add_system_rows(folders, platform::host_root_folder());
  return folders;
}

}  // namespace talvo
