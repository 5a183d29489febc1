#include "platform/files/link_target.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace talvo::platform {

std::expected<std::string, int> read_link_at(int at, const char* name) {
  // A target that fills the buffer may have been cut: read again with more room.
  std::string target(256, '\0');
  for (;;) {
    const ssize_t length = ::readlinkat(at, name, target.data(), target.size());
    if (length < 0) return std::unexpected(errno);
    if (static_cast<std::size_t>(length) < target.size()) {
      target.resize(static_cast<std::size_t>(length));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

std::expected<std::string, int> read_link(const std::filesystem::path& link) {
  return read_link_at(AT_FDCWD, link.c_str());
}

}  // namespace talvo::platform
