/*
 * Opens a regular file inside an open folder in two checked steps. First, fstatat without
 * following links lets refusal_of_look reject links, non-regular entries and mismatched device or
 * identity. Then openat with O_NOFOLLOW opens the entry, and fstat on the new descriptor must show
 * the same device and inode that were looked at. The result carries the descriptor along with the
 * identity, mode bits and size taken from that final fstat.
 */
#include "platform/files/file_opener.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/files/folder_path.h"

namespace talvo::platform {
namespace {

FileIdentity identity_in_stat(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// What the entry is before anything opens it: 0 when it may be opened.
int refusal_of_look(const struct stat& looked, const RegularFileFlags& flags) {
  // Checks run in order, so a link reports ELOOP before anything else, and a device mismatch
  // reports EXDEV before an identity mismatch reports ESTALE.
  if (S_ISLNK(looked.st_mode)) return ELOOP;
  if (!S_ISREG(looked.st_mode)) return EISDIR;
  if (flags.device && looked.st_dev != *flags.device) return EXDEV;
  if (flags.expected && identity_in_stat(looked) != *flags.expected) return ESTALE;
  return 0;
}

int open_flags(FileAccess access) {
  const int mode = access == FileAccess::write ? O_WRONLY : O_RDONLY;
  return mode | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
}

}  // namespace

std::expected<RegularFile, int> open_regular_file_at(int folder, std::string_view name,
                                                     const RegularFileFlags& flags) {
  // Refused before any system call, so a name can never reach outside `folder`.
  if (!is_plain_name(name)) return std::unexpected(ENOENT);
  const std::string entry(name);
  struct stat looked {};
  if (::fstatat(folder, entry.c_str(), &looked, AT_SYMLINK_NOFOLLOW) != 0) {
    return std::unexpected(errno);
  }
  if (const int refusal = refusal_of_look(looked, flags); refusal != 0) {
    return std::unexpected(refusal);
  }
  // O_NONBLOCK keeps a FIFO swapped in after the look from holding the open.
  const int fd = ::openat(folder, entry.c_str(), open_flags(flags.access));
  if (fd < 0) return std::unexpected(errno);
  RegularFile opened{.file = Descriptor(fd)};
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::unexpected(errno);
  // A swap between fstatat and openat shows up as a different identity or type and is refused as
  // ESTALE.
  if (!S_ISREG(info.st_mode) || identity_in_stat(info) != identity_in_stat(looked)) {
    return std::unexpected(ESTALE);
  }
  opened.identity = identity_in_stat(info);
  opened.mode = static_cast<std::uint32_t>(info.st_mode & 07777);
  opened.size = static_cast<std::uint64_t>(info.st_size);
  return opened;
}

}  // namespace talvo::platform
