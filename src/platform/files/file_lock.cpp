#include "platform/files/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/base/os_error.h"

namespace talvo::platform {

FileLock::FileLock(int fd) : fd_(fd) {}

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

// Closing the descriptor releases the lock.
FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<FileLock, std::string> FileLock::acquire(const std::filesystem::path& lock_file) {
  const int fd =
      ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(last_os_error_text());
  FileLock lock(fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::unexpected(last_os_error_text());
  if (!S_ISREG(info.st_mode)) return std::unexpected(os_error_text(EINVAL));
  // The umask may have narrowed the mode of a new lock file; keep it 0600 so
  // that the next open for writing succeeds.
  if ((info.st_mode & 07777) != 0600 && info.st_uid == ::geteuid()) ::fchmod(fd, 0600);
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return std::unexpected(last_os_error_text());
  }
  return lock;
}

}  // namespace talvo::platform
