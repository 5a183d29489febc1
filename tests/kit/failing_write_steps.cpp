#include "kit/failing_write_steps.h"

#include <atomic>
#include <memory>

namespace talvo::test {
namespace {

class FailingWriteSteps final : public platform::FileWriteSteps {
 public:
  FailingWriteSteps(WriteStep step, int code, int successes_first)
      : step_(step), code_(code), successes_left_(successes_first) {}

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

 private:
  bool fails(WriteStep step) { return step == step_ && successes_left_.fetch_sub(1) <= 0; }

  const std::shared_ptr<platform::FileWriteSteps> host_ = platform::FileWriteSteps::host();
  const WriteStep step_;
  const int code_;
  std::atomic<int> successes_left_;
};

}  // namespace

ScopedWriteFailure::ScopedWriteFailure(WriteStep step, int code, int successes_first)
    : stand_in_(std::make_shared<FailingWriteSteps>(step, code, successes_first)) {}

}  // namespace talvo::test
