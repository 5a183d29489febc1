/*
 * Tests how WatchThread reports ending on its own. Each case starts the thread on an eventfd that
 * is already readable and provokes one failure: a failing wait, a read too short for an eventfd,
 * or a batch callback that throws. It then waits until ended has been called and checks that ended
 * ran exactly once with the matching reason. A thread stopped by its owner never calls ended.
 */
#include "platform/walk/watch_thread.h"

#include <sys/eventfd.h>

#include <cerrno>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "kit/eventually.h"
#include "kit/failing_watch_wait.h"
#include "platform/base/os_error.h"
#include "platform/files/descriptor.h"

namespace talvo::platform {
namespace {

// The reason a thread gave when it ended by itself; none until then.
class EndRecorder {
 public:
  // ended runs on the watch thread while the test polls reasons, so both sides take the mutex.
  std::function<void(const std::string&)> call() {
    return [this](const std::string& reason) {
      const std::lock_guard lock(mutex_);
      reasons_.push_back(reason);
    };
  }
  std::vector<std::string> reasons() const {
    const std::lock_guard lock(mutex_);
    return reasons_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> reasons_;
};

// A descriptor the thread can wait on: an eventfd that holds a count is
// readable, and a read of fewer than eight bytes of it fails (EINVAL).
struct EndCase {
  std::string name;
  std::size_t batch_bytes;
  int wait_failure;  // 0: the host's waits
  std::function<void(std::span<const char>)> batch;
  std::string reason;
};

void PrintTo(const EndCase& c, std::ostream* out) {
  *out << c.name;
}

class ThreadEnd : public testing::TestWithParam<EndCase> {};

TEST_P(ThreadEnd, TellsWhyOnce) {
  // Starting the eventfd at count 1 makes it readable at once, so the thread wakes without any
  // write.
  const Descriptor watched(::eventfd(1, EFD_NONBLOCK | EFD_CLOEXEC));
  ASSERT_TRUE(watched.valid());
  std::optional<test::ScopedWatchWaitFailure> short_of_memory;
  // A non-zero wait_failure makes the thread's waits fail with that errno for as long as
  // short_of_memory lives.
  if (GetParam().wait_failure != 0) short_of_memory.emplace(GetParam().wait_failure, 0);
  EndRecorder ended;
  WatchThread thread;
  ASSERT_TRUE(thread.start(watched.get(), GetParam().batch_bytes,
                           {.batch = GetParam().batch, .ended = ended.call()}));
  ASSERT_TRUE(test::eventually([&] { return !ended.reasons().empty(); }));
  // Stopping after the thread has ended must not add a second reason; the expectation is a list of
  // exactly one.
  thread.stop();
  EXPECT_EQ(ended.reasons(), std::vector<std::string>{GetParam().reason});
}

INSTANTIATE_TEST_SUITE_P(
    WatchThread, ThreadEnd,
    testing::Values(EndCase{"WaitFails", 8, ENOMEM, [](std::span<const char>) {},
                            "l’attente des notifications a échoué (" + os_error_text(ENOMEM) + ")"},
                    EndCase{
                        "ReadFails", 4, 0, [](std::span<const char>) {},
                        "la lecture des notifications a échoué (" + os_error_text(EINVAL) + ")"},
                    EndCase{"BatchThrows", 8, 0,
                            [](std::span<const char>) { throw std::runtime_error("boom"); },
                            "le fil de surveillance a rencontré une erreur (boom)"}),
    test::CaseName());

TEST(WatchThread, AStoppedThreadTellsNothing) {
  const Descriptor watched(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  ASSERT_TRUE(watched.valid());
  EndRecorder ended;
  {
    WatchThread thread;
    ASSERT_TRUE(thread.start(watched.get(), 8,
                             {.batch = [](std::span<const char>) {}, .ended = ended.call()}));
    // The eventfd starts at 0, so the thread has nothing to read before stop, and ended stays
    // uncalled.
    thread.stop();
  }
  EXPECT_EQ(ended.reasons(), std::vector<std::string>{});
}

}  // namespace
}  // namespace talvo::platform
