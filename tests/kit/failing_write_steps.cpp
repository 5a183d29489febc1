/*
 * Stands in for the file writers' steps, passing each to the host's except the chosen step, which
 * fails with the code, or ends the process with kKilledAtStep when the code is 0.
 * ScopedWriteFailure and ScopedWriteKill keep it in place for their lifetime; the kill counts
 * every call, so the first call after the successes ends the process.
 */
#include "kit/failing_write_steps.h"

#include <atomic>
#include <cstdlib>
#include <memory>

namespace talvo::test {
namespace {

class FailingWriteSteps final : public platform::FileWriteSteps {
 public:
  // A code of 0 ends the process instead.
  FailingWriteSteps(WriteStep step, int code, int successes_first, int failures)
      : step_(step),
        code_(code),
        successes_left_(successes_first),
        every_call_(failures == kEveryCall),
        failures_left_(failures) {}

  std::expected<void, int> flush(int fd) override {
    if (fails(WriteStep::flush)) return std::unexpected(code_);
    return host_->flush(fd);
  }

  std::expected<void, int> replace(int folder, const char* from, const char* to) override {
    if (fails(WriteStep::replace)) return std::unexpected(code_);
    return host_->replace(folder, from, to);
  }

  std::expected<void, int> add(int folder, const char* from, const char* to) override {
    if (fails(WriteStep::add)) return std::unexpected(code_);
    return host_->add(folder, from, to);
  }

  std::expected<void, int> flush_folder(int folder) override {
    if (fails(WriteStep::flush_folder)) return std::unexpected(code_);
    return host_->flush_folder(folder);
  }

 private:
  bool fails(WriteStep step) {
    // Only calls of the chosen step use up the successes; the other steps never touch the
    // counters.
    if (step != step_ || successes_left_.fetch_sub(1) > 0) return false;
    // With one success and failures 2: call 1 passes, calls 2 and 3 fail, and call 4 finds the
    // count used up and succeeds; kEveryCall skips this count.
    if (!every_call_ && failures_left_.fetch_sub(1) <= 0) return false;
    // std::_Exit runs no destructors or atexit handlers, so the files stay as a kill before this
    // step would leave them.
    if (code_ == 0) std::_Exit(kKilledAtStep);
    return true;
  }

  const std::shared_ptr<platform::FileWriteSteps> host_ = platform::FileWriteSteps::host();
  const WriteStep step_;
  const int code_;
  std::atomic<int> successes_left_;
  const bool every_call_;
  std::atomic<int> failures_left_;
};

}  // namespace

ScopedWriteFailure::ScopedWriteFailure(WriteStep step, int code, int successes_first, int failures)
    : stand_in_(std::make_shared<FailingWriteSteps>(step, code, successes_first, failures)) {}

ScopedWriteKill::ScopedWriteKill(WriteStep step, int successes_first)
    : stand_in_(std::make_shared<FailingWriteSteps>(step, 0, successes_first, kEveryCall)) {}

}  // namespace talvo::test
