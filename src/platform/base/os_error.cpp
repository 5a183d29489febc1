#include "platform/base/os_error.h"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace talvo::platform {

std::string os_error_text(int code) {
  char buffer[256];
  // GNU strerror_r returns the message, which may or may not live in `buffer`.
  std::string message = strerror_r(code, buffer, sizeof buffer);
  while (!message.empty() && (message.back() == ' ' || message.back() == '\n' ||
                              message.back() == '\r' || message.back() == '\t')) {
    message.pop_back();
  }
  return fmt::format("{} (os error {})", message, code);
}

std::string last_os_error_text() {
  return os_error_text(errno);
}

std::unexpected<std::string> last_os_failure() {
  return std::unexpected(last_os_error_text());
}

}  // namespace talvo::platform
