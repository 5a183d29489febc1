#pragma once

#include <functional>
#include <memory>

#include "desktop/event_loop.h"

namespace talvo::desktop {

// An event loop of our own: one thread running posted work in order. The
// headless application uses it in place of the toolkit's main loop.
class QueueLoop final : public EventLoop {
 public:
  QueueLoop();
  QueueLoop(const QueueLoop&) = delete;
  QueueLoop& operator=(const QueueLoop&) = delete;
  ~QueueLoop() override;

  bool post(std::move_only_function<void()> work) override;
  bool is_loop_thread() const override;

  // Returns once everything posted before the call has run.
  void settle();
  // Ends the loop after the work already posted; later posts are refused.
  void stop();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace talvo::desktop
