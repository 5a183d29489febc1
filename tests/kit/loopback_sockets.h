#pragma once

#include <cstdint>
#include <string>

namespace talvo::test {

// A TCP listener on one loopback address, port chosen by the system.
class LoopbackListener {
 public:
  explicit LoopbackListener(const std::string& address);
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;
  ~LoopbackListener();

  bool listening() const { return fd_ >= 0; }
  std::uint16_t port() const { return port_; }
  // Takes the next connection over, so that the server side has an owner too.
  bool accept_one();

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
  int accepted_ = -1;
};

// A connection from 127.0.0.1 to the listener's address, established when the
// constructor returns.
class LoopbackConnection {
 public:
  LoopbackConnection(const std::string& address, std::uint16_t port);
  LoopbackConnection(const LoopbackConnection&) = delete;
  LoopbackConnection& operator=(const LoopbackConnection&) = delete;
  ~LoopbackConnection();

  bool connected() const { return connected_; }
  std::uint16_t local_port() const { return local_port_; }

 private:
  int fd_ = -1;
  bool connected_ = false;
  std::uint16_t local_port_ = 0;
};

}  // namespace talvo::test
