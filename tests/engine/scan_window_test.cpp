// The pieces between the walk and the commit of a parallel scan: outcomes go
// out in walk order, a stop wakes whoever waits, large reads share a budget.

#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/read_buffer_pool.h"
#include "engine/reorder_window.h"

namespace talvo {
namespace {

// The byte count carries the place number, so the order in which outcomes come out can be read
// back from `bytes`.
ReadOutcome outcome_of(std::uint64_t bytes) {
  ReadOutcome outcome;
  outcome.read = true;
  outcome.bytes = bytes;
  return outcome;
}

// A window of four hands out places 0 to 3 and then refuses a fifth. After outcomes are put as 2,
// 3, 1, 0 and the walk has ended, `next` returns them by place and then returns nothing, which
// ends the loop.
TEST(ReorderWindow, HandsOutcomesOnInWalkOrderWhateverOrderTheyCameIn) {
  ReorderWindow window(4);
  for (std::uint64_t expected = 0; expected < 4; ++expected) {
    EXPECT_EQ(window.try_admit(), expected);
  }
  EXPECT_EQ(window.try_admit(), std::nullopt);  // full
  for (const std::uint64_t place : {2u, 3u, 1u, 0u}) window.put(place, outcome_of(place));
  window.walk_ended();
  std::vector<std::uint64_t> order;
  while (std::optional<ReadOutcome> outcome = window.next()) order.push_back(outcome->bytes);
  EXPECT_EQ(order, (std::vector<std::uint64_t>{0, 1, 2, 3}));
}

// Both places are taken, so `admit` on the walk thread blocks. It can return only after `next` has
// handed out place 0, and it then gets the following place number, 2.
TEST(ReorderWindow, FullWindowAdmitsOnceTheOldestIsTaken) {
  ReorderWindow window(2);
  window.try_admit();
  window.try_admit();
  std::optional<std::uint64_t> admitted;
  std::thread walk([&] { admitted = window.admit(); });
  window.put(0, outcome_of(0));
  EXPECT_TRUE(window.next());
  walk.join();
  EXPECT_EQ(admitted, 2u);
}

// Both threads are blocked: `admit` on a full window and `next` on an empty one. `close` must
// release both with no value, and once closed the window drops any outcome still put into it.
TEST(ReorderWindow, CloseWakesTheWaitingWalkAndCommitter) {
  ReorderWindow window(1);
  window.try_admit();
  std::optional<std::uint64_t> admitted = 99;
  std::optional<ReadOutcome> committed = outcome_of(1);
  std::thread walk([&] { admitted = window.admit(); });
  std::thread commit([&] { committed = window.next(); });
  window.close();
  walk.join();
  commit.join();
  EXPECT_EQ(admitted, std::nullopt);
  EXPECT_EQ(committed.has_value(), false);
  window.put(0, outcome_of(0));  // a late worker is dropped
  EXPECT_FALSE(window.next());
}

// A file larger than the whole budget is granted its full size at once rather than waiting for
// ever.
TEST(ReadBufferPool, FileLargerThanTheBudgetIsStillReadAlone) {
  ReadBufferPool pool(1000);
  ReadBufferPool::Lease lease = pool.take(5000);
  EXPECT_EQ(lease.charged, 5000u);
  pool.give_back(std::move(lease));
}

// Two leases of 800 do not fit in a budget of 1000, so the worker's `take` waits until the first
// lease is given back.
TEST(ReadBufferPool, SecondLeaseWaitsForTheBudgetAndThenGetsIt) {
  ReadBufferPool pool(1000);
  ReadBufferPool::Lease first = pool.take(800);
  std::optional<std::size_t> second;
  std::thread worker([&] {
    ReadBufferPool::Lease lease = pool.take(800);
    second = lease.charged;
    pool.give_back(std::move(lease));
  });
  pool.give_back(std::move(first));
  worker.join();
  EXPECT_EQ(second, 800u);
}

}  // namespace
}  // namespace talvo
