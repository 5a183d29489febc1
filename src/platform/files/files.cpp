/*
 * Removes and renames files by path, reporting failures as system error text; a rename that never
 * replaces goes through the FileWriteSteps in place and then flushes the target's folder.
 */
#include "platform/files/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/os_error.h"
#include "platform/base/stand_in.h"
#include "platform/files/descriptor.h"
#include "platform/files/file_write_steps.h"
#include "platform/files/folder_opener.h"

namespace talvo::platform {
namespace {

// Best effort: a folder that cannot be opened or flushed is passed over, since the rename has
// already happened; a bare name's folder is the working folder.
void sync_folder_of(const std::filesystem::path& path) {
  const std::filesystem::path folder =
      path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  const std::expected<Descriptor, int> fd = open_folder(kWorkingFolder, folder.native());
  if (fd) ::fsync(fd->get());
}

}  // namespace

FileResult remove_file(const std::filesystem::path& path) {
  // unlink() removes a link itself and refuses a folder (EISDIR on Linux).
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return last_os_failure();
  return {};
}

FileResult rename_without_replacing(const std::filesystem::path& from,
                                    const std::filesystem::path& to) {
  if (auto added = in_place<FileWriteSteps>()->add(AT_FDCWD, from.c_str(), to.c_str()); !added) {
    return std::unexpected(os_error_text(added.error()));
  }
  sync_folder_of(to);
  return {};
}

}  // namespace talvo::platform
