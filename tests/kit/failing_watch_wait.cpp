#include "kit/failing_watch_wait.h"

#include <atomic>
#include <memory>

namespace talvo::test {

class FailingWatchWait final : public platform::WatchWait {
 public:
  FailingWatchWait(int code, int successes_first, bool armed)
      : code_(code), successes_left_(successes_first), armed_(armed) {}

  std::expected<void, int> wait(std::span<pollfd> descriptors) override {
    // The && means unarmed waits never use up the count; with successes_first 2, the first two
    // armed waits reach the host and every later one fails.
    if (armed_ && successes_left_.fetch_sub(1) <= 0) return std::unexpected(code_);
    return host_->wait(descriptors);
  }

  void arm() { armed_ = true; }

 private:
  const std::shared_ptr<platform::WatchWait> host_ = platform::WatchWait::host();
  const int code_;
  std::atomic<int> successes_left_;
  std::atomic<bool> armed_;
};

ScopedWatchWaitFailure::ScopedWatchWaitFailure(int code, int successes_first, bool armed)
    : failing_(std::make_shared<FailingWatchWait>(code, successes_first, armed)),
      stand_in_(failing_) {}

void ScopedWatchWaitFailure::arm() {
  failing_->arm();
}

}  // namespace talvo::test
