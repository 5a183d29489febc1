/*
 * Picks a private folder for runtime files: XDG_RUNTIME_DIR when it is absolute and passes the
 * ownership and permission check, else a per-uid folder under /tmp, made when absent and put
 * through the same check.
 */
#include "platform/xdg/runtime_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/base/os_error.h"
#include "platform/xdg/folders.h"

namespace talvo::platform {
namespace {

// A folder of ours that nobody else can enter or write to.
bool is_closed_folder_of_ours(const std::filesystem::path& folder) {
  struct stat status {};
  // lstat, not stat, so a link to a folder is refused instead of followed.
  if (::lstat(folder.c_str(), &status) != 0) return false;
  return S_ISDIR(status.st_mode) && status.st_uid == ::getuid() &&
         (status.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

}  // namespace

std::expected<std::filesystem::path, std::string> private_runtime_folder() {
  if (const auto runtime = environment_text("XDG_RUNTIME_DIR")) {
    const std::filesystem::path folder(*runtime);
    if (folder.is_absolute() && is_closed_folder_of_ours(folder)) return folder;
  }
  const std::filesystem::path folder = "/tmp/talvo-" + std::to_string(::getuid());
  // An existing folder passes this step; the check below refuses it when it is a link, another
  // user's or open to others.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return std::unexpected(folder.string() + " : " + last_os_error_text());
  }
  if (!is_closed_folder_of_ours(folder)) {
    return std::unexpected(folder.string() +
                           " : dossier refusé (lien, autre propriétaire ou droits trop larges)");
  }
  return folder;
}

}  // namespace talvo::platform
