/*
 * Reads and rewrites files the system owns. read_system_file opens without blocking, uses fstat to
 * refuse anything but a regular file, and reads until end of file. rewrite_system_file first
 * resolves links to the real file. It then writes a temporary file beside that file with the
 * original mode and owner, and renames it over the file. When the file sits on another device than
 * its folder, or the rename is refused as busy or cross-device, it overwrites the same inode in
 * place instead. Each failure returns the text of the last system error, taken through failure()
 * right after the failing call.
 */
#include "platform/system_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include <fmt/format.h>

#include "platform/descriptor.h"
#include "platform/files.h"
#include "platform/os_error.h"

namespace talvo::platform {
namespace {

// Must run directly after the failing call, before another system call can replace the last error
// it reports.
std::unexpected<std::string> failure() {
  return std::unexpected(last_os_error_text());
}

std::expected<std::filesystem::path, std::string> resolved(const std::filesystem::path& path) {
  // With a null buffer realpath allocates the result with malloc, and the unique_ptr frees it on
  // every return. It fails when any part of the path is missing, so the file must already exist.
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  if (!real) return failure();
  return std::filesystem::path(real.get());
}

std::expected<struct stat, std::string> status_of(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return failure();
  return info;
}

std::expected<void, std::string> write_flushed(int fd, std::string_view bytes) {
  if (!write_all(fd, bytes) || ::fsync(fd) != 0) return failure();
  return {};
}

// Over the same inode: the only way to change a file that is a mount point.
std::expected<void, std::string> write_in_place(const std::filesystem::path& file,
                                                std::string_view bytes) {
  // O_NOFOLLOW refuses a link in the final place, and the path arrives already resolved. There is
  // no O_TRUNC: the file is cut only after the new bytes are written, so a failed write never
  // leaves it emptied.
  Descriptor fd(::open(file.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return failure();
  if (!write_all(fd.get(), bytes)) return failure();
  // Removes the old content beyond the new length: 100 old bytes overwritten by 60 new ones leave
  // a 60-byte file.
  if (::ftruncate(fd.get(), static_cast<off_t>(bytes.size())) != 0) return failure();
  // A failing close counts as a failed write, just like a failing flush.
  if (::fsync(fd.get()) != 0 || !fd.close()) return failure();
  return {};
}

// The pid and a process-wide counter keep names apart for concurrent calls and processes, e.g.
// /etc/hosts, pid 1234, counter 0 gives /etc/.hosts.1234.0.tmp; the leading dot hides it from
// plain listings.
std::filesystem::path temporary_beside(const std::filesystem::path& file) {
  static std::atomic<unsigned> counter{0};
  return file.parent_path() /
         fmt::format(".{}.{}.{}.tmp", file.filename().string(), ::getpid(), counter.fetch_add(1));
}

std::expected<void, std::string> fill(int fd, const struct stat& original, std::string_view bytes) {
  // Without the owner's rights the owner stays ours; the mode is always kept.
  [[maybe_unused]] const int owned = ::fchown(fd, original.st_uid, original.st_gid);
  // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
  // file-type bits.
  if (::fchmod(fd, original.st_mode & 07777) != 0) return failure();
  return write_flushed(fd, bytes);
}

// The new content in a file of its own beside the original, looking like it to
// readers; removed again when it could not be written whole.
std::expected<void, std::string> create_temporary(const std::filesystem::path& temporary,
                                                  const struct stat& original,
                                                  std::string_view bytes) {
  // O_EXCL with O_NOFOLLOW fails when any entry, a link included, already has this name, so no
  // existing file is reused. Mode 0600 keeps it private until fill copies the original mode.
  Descriptor fd(
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.valid()) return failure();
  std::expected<void, std::string> result = fill(fd.get(), original, bytes);
  // A close that fails after a good fill still fails the call. On any failure the partial
  // temporary is unlinked, so nothing is left beside the file.
  if (result && !fd.close()) result = failure();
  if (!result) ::unlink(temporary.c_str());
  return result;
}

// Flushes the folder so the rename itself reaches the disk. A failure here is not reported,
// because the rename has already taken place.
void sync_folder(const std::filesystem::path& folder) {
  Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) ::fsync(fd.get());
}

}  // namespace

std::expected<std::string, std::string> read_system_file(const std::filesystem::path& path) {
  // O_NONBLOCK makes opening a FIFO return at once instead of waiting for a writer; the type
  // checks below then refuse it.
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return failure();
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return failure();
  if (S_ISDIR(info.st_mode)) return std::unexpected(os_error_text(EISDIR));
  if (!S_ISREG(info.st_mode)) return std::unexpected(os_error_text(EINVAL));

  std::string content;
  // st_size is only a hint. Files such as those under /proc report 0 and are still read whole by
  // the loop.
  content.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
    if (count < 0) {
      // An interrupted read is retried rather than reported.
      if (errno == EINTR) continue;
      return failure();
    }
    if (count == 0) return content;
    content.append(buffer, static_cast<std::size_t>(count));
  }
}

std::expected<void, std::string> rewrite_system_file(const std::filesystem::path& path,
                                                     std::string_view bytes) {
  // Links are resolved first, so the rename replaces the file they lead to and not the link
  // itself.
  const auto file = resolved(path);
  if (!file) return std::unexpected(file.error());
  const auto original = status_of(*file);
  if (!original) return std::unexpected(original.error());
  if (!S_ISREG(original->st_mode)) return std::unexpected(os_error_text(EINVAL));
  const std::filesystem::path folder = file->parent_path();
  const auto folder_status = status_of(folder);
  if (!folder_status) return std::unexpected(folder_status.error());
  // A file on another device than its folder is a mount point of its own, so a rename over it
  // cannot work and its inode is overwritten instead.
  if (folder_status->st_dev != original->st_dev) return write_in_place(*file, bytes);

  const std::filesystem::path temporary = temporary_beside(*file);
  if (auto created = create_temporary(temporary, *original, bytes); !created) return created;
  // rename_over reports an error number, which is compared below and turned into text only at the
  // end.
  const auto renamed = rename_over(temporary, *file);
  if (renamed) {
    sync_folder(folder);
    return {};
  }
  ::unlink(temporary.c_str());
  // A file bind-mounted over another one refuses to be replaced.
  if (renamed.error() == EBUSY || renamed.error() == EXDEV) return write_in_place(*file, bytes);
  return std::unexpected(os_error_text(renamed.error()));
}

}  // namespace talvo::platform
