#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "desktop/event_loop.h"

namespace talvo::desktop {

// The toolkit's main loop as our EventLoop: posted work runs on the main
// thread, in posting order, from one queue that the main loop drains.
class GtkEventLoop final : public EventLoop {
 public:
  // Binds the loop to the calling thread, which must run the main loop.
  GtkEventLoop();
  GtkEventLoop(const GtkEventLoop&) = delete;
  GtkEventLoop& operator=(const GtkEventLoop&) = delete;
  ~GtkEventLoop() override;

  bool post(std::move_only_function<void()> work) override;
  bool is_loop_thread() const override;

  // Refuses later work and drops what is still queued.
  void stop();

  // Runs what is queued; called by the main loop. True when more is waiting.
  bool drain();

 private:
  mutable std::mutex mutex_;
  std::deque<std::move_only_function<void()>> queue_;
  bool scheduled_ = false;
  bool stopped_ = false;
  std::thread::id owner_;
};

}  // namespace talvo::desktop
