#pragma once

#include <cstddef>
#include <string_view>
#include <utility>

namespace talvo::platform {

// Owns one open file descriptor and closes it when it leaves scope.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    reset();
    fd_ = std::exchange(other.fd_, -1);
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Gives up the descriptor without closing it.
  int release() { return std::exchange(fd_, -1); }
  void reset();
  // Closes now and reports a failure of close itself (a delayed write error).
  bool close();

 private:
  int fd_ = -1;
};

// How many descriptors this process may hold open (the soft limit).
std::size_t open_file_limit();

// Writes every byte, retrying after interruptions; false with errno set on failure.
bool write_all(int fd, std::string_view bytes);

}  // namespace talvo::platform
