#include "kit/loopback_sockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace talvo::test {
namespace {

sockaddr_in address_of(const std::string& text, std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  ::inet_pton(AF_INET, text.c_str(), &address.sin_addr);
  return address;
}

sockaddr* generic(sockaddr_in& address) {
  return reinterpret_cast<sockaddr*>(&address);
}

std::uint16_t port_of(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  // A port of 0 stands for a failed getsockname.
  if (::getsockname(fd, generic(address), &length) != 0) return 0;
  return ntohs(address.sin_port);
}

}  // namespace

LoopbackListener::LoopbackListener(const std::string& address) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in bound = address_of(address, 0);
  // The backlog of 8 lets several connections wait before accept_one takes them.
  if (fd >= 0 && ::bind(fd, generic(bound), sizeof bound) == 0 && ::listen(fd, 8) == 0) {
    fd_ = fd;
    port_ = port_of(fd);
  } else if (fd >= 0) {
    ::close(fd);
  }
}

bool LoopbackListener::accept_one() {
  // Any earlier accepted socket is closed first, so the object holds at most one.
  if (accepted_ >= 0) ::close(accepted_);
  accepted_ = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  return accepted_ >= 0;
}

LoopbackListener::~LoopbackListener() {
  if (accepted_ >= 0) ::close(accepted_);
  if (fd_ >= 0) ::close(fd_);
}

LoopbackConnection::LoopbackConnection(const std::string& address, std::uint16_t port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  sockaddr_in source = address_of("127.0.0.1", 0);
  sockaddr_in target = address_of(address, port);
  connected_ = ::bind(fd_, generic(source), sizeof source) == 0 &&
               ::connect(fd_, generic(target), sizeof target) == 0;
  // Read even when connect failed, since the bind alone already fixes the local port.
  local_port_ = port_of(fd_);
}

LoopbackConnection::~LoopbackConnection() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace talvo::test
