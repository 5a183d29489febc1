/*
 * Reads a whole regular file, not through a link in its last component; a missing file gives an
 * empty optional, other failures the system error text.
 */
#include "platform/files/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/os_error.h"
#include "platform/files/descriptor.h"

namespace talvo::platform {
namespace {

std::expected<std::string, std::string> read_all(int fd) {
  std::string content;
  char buffer[16 * 1024];
  for (;;) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) continue;
      return last_os_failure();
    }
    // A zero-byte read ends the file; an empty file gives an empty string.
    if (count == 0) return content;
    content.append(buffer, static_cast<std::size_t>(count));
  }
}

}  // namespace

std::expected<std::optional<std::string>, std::string> read_private_file(
    const std::filesystem::path& path) {
  // O_NONBLOCK keeps the open from waiting on a FIFO; the type is checked afterwards on the open
  // descriptor, so it applies to what was actually opened.
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) {
    if (errno == ENOENT) return std::optional<std::string>();
    return last_os_failure();
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return last_os_failure();
  if (!S_ISREG(info.st_mode)) return std::unexpected(os_error_text(EINVAL));
  auto content = read_all(fd.get());
  if (!content) return std::unexpected(std::move(content.error()));
  return std::optional<std::string>(std::move(*content));
}

}  // namespace talvo::platform
