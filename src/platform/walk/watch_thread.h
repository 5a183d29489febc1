#pragma once

#include <poll.h>

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "platform/files/file_times.h"

namespace talvo::platform {

// What a watch thread calls, each time on the thread itself.
struct WatchCalls {
  // What one read of the watched descriptor gave: whole records as the kernel
  // hands them, aligned for any record type.
  std::function<void(std::span<const char> batch)> batch{};
  // Optional: the descriptor had nothing more to give. `read_began` is the
  // time on `wall_clock` just before the read that found so: whatever the
  // kernel reports afterwards happened after it.
  std::function<void(WallNanos read_began)> caught_up{};
  std::function<WallNanos()> wall_clock = wall_clock_now;
  // Optional: wake() was called.
  std::function<void()> woken{};
  // Optional: the thread ended by itself, not by stop(): why, as a French
  // clause ("la lecture des notifications a échoué (…)"). Called once.
  std::function<void(const std::string& reason)> ended{};
};

// The wait of a watch thread, which a machine short of memory can fail. The
// thread reaches it only through in_place<WatchWait>(), so that a test can
// put a failing one in place with a ScopedStandIn; the program uses the
// host's.
class WatchWait {
 public:
  virtual ~WatchWait() = default;
  static std::shared_ptr<WatchWait> host();
  // poll(2) without a time limit; the errno value when it fails.
  virtual std::expected<void, int> wait(std::span<pollfd> descriptors) = 0;
};

// A thread of its own that waits until a non-blocking kernel descriptor
// (inotify, fanotify) can be read, reads it batch after batch until it has
// nothing more, and hands each batch over, until it is stopped. Nothing a
// call throws crosses the thread: the thread ends instead. A thread that
// ends by itself (a failed wait or read, a descriptor that is no longer
// usable, a call that threw) says why through `ended`.
class WatchThread {
 public:
  WatchThread() = default;
  WatchThread(const WatchThread&) = delete;
  WatchThread& operator=(const WatchThread&) = delete;
  ~WatchThread();

  // Starts reading `watched`, which the caller keeps open as long as the
  // thread runs, in batches of up to `batch_bytes`.
  std::expected<void, std::string> start(int watched, std::size_t batch_bytes, WatchCalls calls);

  // Has `woken` called on the thread.
  void wake() const;

  // Ends the thread and waits for it. Called on the thread itself (from one
  // of its calls), the thread ends once that call returns.
  void stop();
  bool stopping() const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace talvo::platform
