/*
 * Closes, sizes and writes through raw descriptors, including the closing logic of the Descriptor
 * owner.
 */
#include "platform/files/descriptor.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

namespace talvo::platform {

void Descriptor::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool Descriptor::close() {
  // fd_ is cleared before closing, so the descriptor is never closed twice, even when close fails.
  const int fd = std::exchange(fd_, -1);
  return fd >= 0 && ::close(fd) == 0;
}

std::size_t open_file_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    // When the soft limit cannot be read or has no bound, 1024 is assumed.
    return 1024;
  }
  return static_cast<std::size_t>(limit.rlim_cur);
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A short write only moves past the bytes written, and the loop writes the rest.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace talvo::platform
