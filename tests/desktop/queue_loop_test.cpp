/*
 * Tests how `run_on_loop` and `QueueLoop` share a loop thread. Work always runs on the loop's own
 * thread, and a call made from that thread runs at once. Posts and `run_on_loop` calls from one
 * thread keep their order. A stopped loop answers with `kEventLoopStopped`, and work that throws
 * does not stop the work behind it.
 */
#include "desktop/queue_loop.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace talvo::desktop {
namespace {

using Outcome = std::expected<std::thread::id, std::string>;

// Used as the loop's work: it returns the id of whichever thread runs it, so the result shows
// where the work ran.
Outcome current_thread() {
  return std::this_thread::get_id();
}

TEST(RunOnLoop, FromAnotherThreadRunsOnTheLoopThread) {
  QueueLoop loop;
  const Outcome ran_on = run_on_loop(loop, current_thread);
  ASSERT_TRUE(ran_on);
  EXPECT_NE(*ran_on, std::this_thread::get_id());

  // Posted work learns the loop thread's id. After `settle` that work has run, so `loop_thread` is
  // set before it is compared.
  std::thread::id loop_thread;
  loop.post([&] { loop_thread = std::this_thread::get_id(); });
  loop.settle();
  EXPECT_EQ(*ran_on, loop_thread);
}

TEST(RunOnLoop, OnTheLoopThreadRunsAtOnceInsteadOfWaitingForItself) {
  QueueLoop loop;
  std::promise<Outcome> inner;
  std::future<Outcome> answered = inner.get_future();
  loop.post([&] { inner.set_value(run_on_loop(loop, current_thread)); });
  // A request that queued behind its own caller would never be answered.
  ASSERT_EQ(answered.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  const Outcome ran_on = answered.get();
  ASSERT_TRUE(ran_on);
  EXPECT_NE(*ran_on, std::this_thread::get_id());
}

TEST(RunOnLoop, RequestsOfOneThreadRunInTheirOrder) {
  QueueLoop loop;
  std::vector<int> order;
  // Even numbers are posted and odd ones go through `run_on_loop`. An order of 0 to 199 shows that
  // a request never overtakes a post made before it.
  for (int i = 0; i < 200; ++i) {
    if (i % 2 == 0) {
      loop.post([&order, i] { order.push_back(i); });
    } else {
      (void)run_on_loop(loop, [&order, i]() -> std::expected<void, std::string> {
        order.push_back(i);
        return {};
      });
    }
  }
  loop.settle();
  ASSERT_EQ(order.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
}

TEST(RunOnLoop, AStoppedLoopAnswersAFailure) {
  QueueLoop loop;
  loop.stop();
  const Outcome ran_on = run_on_loop(loop, current_thread);
  ASSERT_FALSE(ran_on);
  EXPECT_EQ(ran_on.error(), kEventLoopStopped);
  // After `stop`, `post` also refuses, returning false.
  EXPECT_FALSE(loop.post([] {}));
}

TEST(QueueLoop, WorkThatThrowsDoesNotEndTheLoop) {
  QueueLoop loop;
  // The first work throws. The second must still run, so an exception from work is contained
  // inside the loop.
  loop.post([] { throw std::runtime_error("broken"); });
  bool ran = false;
  loop.post([&] { ran = true; });
  loop.settle();
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace talvo::desktop
