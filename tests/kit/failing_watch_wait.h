#pragma once

#include <memory>

#include "platform/base/stand_in.h"
#include "platform/walk/watch_thread.h"

namespace talvo::test {

class FailingWatchWait;

// While it lives, the waits of the watch threads started meanwhile fail
// with `code`, as a machine short of memory would fail them: once it is
// armed (at once, or when arm() is called), after `successes_first` more
// waits. The waits before are the host's.
class ScopedWatchWaitFailure {
 public:
  ScopedWatchWaitFailure(int code, int successes_first, bool armed = true);
  // The next waits fail, after `successes_first` of them.
  void arm();

 private:
  std::shared_ptr<FailingWatchWait> failing_;
  platform::ScopedStandIn<platform::WatchWait> stand_in_;
};

}  // namespace talvo::test
