/*
 * Finds a free TCP port on 127.0.0.1. It binds a socket to port 0, reads back the port the kernel
 * chose, then closes the socket. The port stays free only until someone else takes it.
 */
#include "kit/loopback_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/base/os_error.h"

namespace talvo::test {

std::expected<std::uint16_t, std::string> free_loopback_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(platform::last_os_error_text());
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  // The error text is read before close, which could overwrite errno.
  const std::string failure = bound ? std::string() : platform::last_os_error_text();
  ::close(fd);
  if (!bound) return std::unexpected(failure);
  return ntohs(address.sin_port);
}

}  // namespace talvo::test
