#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>

#include "platform/files/file_times.h"

namespace talvo::test {

// Holds the first event a watcher hands over, once armed, until released,
// while the watcher's time of day moves on by `skew`: the kernel's queue
// overflows meanwhile.
class StalledHandler {
 public:
  explicit StalledHandler(bool armed = true) : armed_(armed) {}

  void arm();
  // Called by the watcher's handler: waits here on the first event once armed.
  void hold_here();
  void wait_until_stalled();
  void release();

  std::atomic<platform::WallNanos> skew{0};

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool armed_;
  bool stalled_ = false;
  bool released_ = false;
};

// The kernel's length of a notification queue; none when it cannot be read.
std::optional<std::size_t> kernel_queue_length();

}  // namespace talvo::test
