/*
 * Tests AsyncRuntime through run_blocking, which takes a job and a completion callback, by turning
 * that callback into a std::future the test can wait on. The tests check that a job's value comes
 * back and that a thrown exception becomes a "panicked" text carrying the job's number. They also
 * check that jobs are numbered from 1 in submission order and that the before_each_job option
 * fails a job before its body runs. A one-thread blocking pool must queue extra jobs, and
 * destroying the runtime must cancel queued jobs while waiting for running ones. Latches hold jobs
 * in place so each ordering is fixed rather than left to timing.
 */
#include "commands/async_runtime.h"

#include <atomic>
#include <latch>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "job_number.h"
#include "kit/wait.h"

namespace talvo {
namespace {

using Outcome = JobOutcome<int>;

// The promise sits in a shared_ptr so the callback can still reach it after this function returns.
// The future is taken before the job is handed over, because the runtime may complete the job at
// once.
std::future<Outcome> run_job(AsyncRuntime& runtime, std::move_only_function<int()> job) {
  auto promise = std::make_shared<std::promise<Outcome>>();
  std::future<Outcome> outcome = promise->get_future();
  run_blocking<int>(runtime, std::move(job),
                    [promise](Outcome result) { promise->set_value(std::move(result)); });
  return outcome;
}

// With a single blocking thread, a second blocking job cannot start until the first returns. The
// queueing and shutdown tests depend on this.
RuntimeOptions one_blocking_thread() {
  RuntimeOptions options;
  options.max_blocking_threads = 1;
  return options;
}

// With no message the text stops after "panicked". With a message, quotes and backslashes are
// escaped and the newline is written as \n, so the message reads as a JSON string.
TEST(TaskFailureTexts, NameTheJobAndQuoteTheMessage) {
  EXPECT_EQ(task_cancelled_text(7), "task 7 was cancelled");
  EXPECT_EQ(task_panicked_text(12, std::nullopt), "task 12 panicked");
  EXPECT_EQ(task_panicked_text(3, "disque \"D\" absent\n\\"),
            R"(task 3 panicked with message "disque \"D\" absent\n\\")");
}

TEST(AsyncRuntime, AJobHandsBackItsValue) {
  AsyncRuntime runtime;
  std::future<Outcome> outcome = run_job(runtime, [] { return 42; });
  EXPECT_EQ(test::wait_for_result(outcome), Outcome(42));
}

TEST(AsyncRuntime, AJobThatThrowsIsAPanicWithItsMessage) {
  AsyncRuntime runtime;
  std::future<Outcome> outcome =
      run_job(runtime, []() -> int { throw std::runtime_error("lecture impossible"); });
  const Outcome result = test::wait_for_result(outcome);
  ASSERT_FALSE(result);
  EXPECT_EQ(test::without_job_number(result.error()),
            R"(task N panicked with message "lecture impossible")");
}

// A thrown int is no std::exception, so there is no message to quote.
TEST(AsyncRuntime, AThrownValueThatIsNoExceptionIsAPanicWithoutMessage) {
  AsyncRuntime runtime;
  std::future<Outcome> outcome = run_job(runtime, []() -> int { throw 5; });
  const Outcome result = test::wait_for_result(outcome);
  ASSERT_FALSE(result);
  EXPECT_EQ(test::without_job_number(result.error()), "task N panicked");
}

// Compares the full text, job number included: on a fresh runtime, three jobs submitted in turn
// are numbered 1, 2 and 3.
TEST(AsyncRuntime, JobsAreNumberedOneByOne) {
  AsyncRuntime runtime;
  std::vector<std::future<Outcome>> outcomes;
  for (int i = 0; i < 3; ++i) outcomes.push_back(run_job(runtime, []() -> int { throw 0; }));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(test::wait_for_result(outcomes[static_cast<std::size_t>(i)]).error(),
              "task " + std::to_string(i + 1) + " panicked");
  }
}

// The hook's exception becomes the job's panic with the hook's message, and ran staying false
// shows the body was never called.
TEST(AsyncRuntime, TheTestSeamFailsJobsBeforeTheyRun) {
  std::atomic<bool> ran = false;
  RuntimeOptions failing;
  failing.before_each_job = [] { throw std::runtime_error("x"); };
  AsyncRuntime runtime(failing);
  std::future<Outcome> outcome = run_job(runtime, [&] {
    ran = true;
    return 1;
  });
  EXPECT_EQ(test::wait_for_result(outcome).error(), R"(task 1 panicked with message "x")");
  EXPECT_FALSE(ran);
}

// The held job blocks on the latch while all 20 others must still finish. It is checked to be
// pending only then, before release lets it return 0.
TEST(AsyncRuntime, AWaitingJobNeverHoldsUpOthers) {
  AsyncRuntime runtime;
  std::latch release(1);
  std::future<Outcome> held = run_job(runtime, [&] {
    release.wait();
    return 0;
  });
  std::vector<std::future<Outcome>> others;
  for (int i = 1; i <= 20; ++i) others.push_back(run_job(runtime, [i] { return i; }));
  for (int i = 1; i <= 20; ++i) {
    EXPECT_EQ(test::wait_for_result(others[static_cast<std::size_t>(i - 1)]), Outcome(i));
  }
  EXPECT_EQ(held.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  release.count_down();
  EXPECT_EQ(test::wait_for_result(held), Outcome(0));
}

// The second job cannot start until release lets the first return on the only thread, yet both
// outcomes still arrive.
TEST(AsyncRuntime, BeyondTheThreadCapJobsWaitInTheQueueAndStillRun) {
  AsyncRuntime runtime(one_blocking_thread());
  std::latch release(1);
  std::future<Outcome> first = run_job(runtime, [&] {
    release.wait();
    return 1;
  });
  std::future<Outcome> second = run_job(runtime, [] { return 2; });  // returns at once
  release.count_down();
  EXPECT_EQ(test::wait_for_result(first), Outcome(1));
  EXPECT_EQ(test::wait_for_result(second), Outcome(2));
}

// started.wait makes sure the first job holds the only thread before the second is queued. The
// reset runs on its own thread because the destructor blocks until the running job returns.
// Meanwhile the queued job is answered as cancelled, and only then does release let the first job
// finish.
TEST(AsyncRuntime, EndingTheRuntimeCancelsQueuedJobsAndWaitsForRunningOnes) {
  auto runtime = std::make_unique<AsyncRuntime>(one_blocking_thread());
  std::latch started(1);
  std::latch release(1);
  std::future<Outcome> running = run_job(*runtime, [&] {
    started.count_down();
    release.wait();
    return 1;
  });
  started.wait();
  std::future<Outcome> queued = run_job(*runtime, [] { return 2; });
  std::thread ending([&] { runtime.reset(); });
  EXPECT_EQ(test::wait_for_result(queued).error(), "task 2 was cancelled");
  release.count_down();
  ending.join();
  EXPECT_EQ(running.get(), Outcome(1));
}

// Compares the id the task records with the test thread's own id.
TEST(AsyncRuntime, TasksRunOffTheCallingThread) {
  AsyncRuntime runtime;
  std::promise<std::thread::id> ran_on;
  std::future<std::thread::id> thread = ran_on.get_future();
  runtime.spawn([&] { ran_on.set_value(std::this_thread::get_id()); });
  EXPECT_NE(test::wait_for_result(thread), std::this_thread::get_id());
}

}  // namespace
}  // namespace talvo
