/*
 * Creates a folder with a fixed name below parent, restricts it to owner-only permissions and
 * hands it to owner when one is given, throwing the chown error on failure.
 */
#include "kit/worker_folder.h"

#include <unistd.h>

#include <system_error>

namespace talvo::test {

std::filesystem::path make_worker_folder(const std::filesystem::path& parent,
                                         std::optional<uid_t> owner) {
  const std::filesystem::path folder = parent / "talvo-worker-Ab12Cd";
  std::filesystem::create_directories(folder);
  // Replaces every permission bit, so the folder is 0700 even if it already existed with others.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  if (owner && ::chown(folder.c_str(), *owner, *owner) != 0) {
    throw std::system_error(errno, std::generic_category(), "chown " + folder.native());
  }
  return folder;
}

}  // namespace talvo::test
