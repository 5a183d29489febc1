#include "realtime/event_pump.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "kit/eventually.h"
#include "kit/temp_folder.h"

namespace talvo {
namespace {

using namespace std::chrono_literals;
using Instant = PumpClock::time_point;
const Instant kStart = Instant() + 100h;

std::vector<std::string> sorted(std::vector<std::string> paths) {
  std::ranges::sort(paths);
  return paths;
}

TEST(TakeSettledTest, OnlyPathsQuietForTheWholeQuietTimeAreTaken) {
  PendingMap pending = {{"/old", {kStart, 0}},
                        {"/edge", {kStart + 1ms, 0}},
                        {"/fresh", {kStart + 2ms, 0}},
                        {"/barely", {kStart + 1ms + 999us, 0}}};
  // 1,200 ms after /edge: /barely is 1,199.001 ms old, which truncates to 1,199.
  const auto taken = take_settled(pending, kStart + 1201ms);
  EXPECT_EQ(sorted(taken), (std::vector<std::string>{"/edge", "/old"}));
  EXPECT_EQ(pending.size(), 2u);
  EXPECT_TRUE(pending.contains("/fresh"));
  EXPECT_TRUE(take_settled(pending, kStart + 1201ms).empty());
}

TEST(EventQueueTest, ClosesOnlyWhenEverySenderIsGoneAndNothingIsLeft) {
  auto [sender, receiver] = make_event_queue();
  {
    const EventSender second = sender;
    EXPECT_TRUE(second.send({.path = "/a"}));
  }
  std::optional<EventSender> first(std::move(sender));
  EXPECT_EQ(receiver.receive_for(0ms).change.path, "/a");
  EXPECT_EQ(receiver.receive_for(1ms).kind, Received::Kind::timeout);
  ASSERT_TRUE(first->send({.path = "/b"}));
  first.reset();
  EXPECT_EQ(receiver.receive_for(0ms).change.path, "/b");
  EXPECT_EQ(receiver.receive_for(0ms).kind, Received::Kind::closed);
}

TEST(EventQueueTest, SendingAfterTheReceiverIsGoneDropsTheChange) {
  auto queue = std::make_unique<std::pair<EventSender, EventReceiver>>(make_event_queue());
  EventSender sender = queue->first;
  queue.reset();
  EXPECT_FALSE(sender.send({.path = "/a"}));
}

class WatchedTree : public testing::Test {
 protected:
  std::string at(std::string_view relative) const { return (folder / relative).native(); }
  const WatchRoot* root() const { return &roots->roots().front(); }

  test::TempFolder folder;
  std::shared_ptr<const WatchRoots> roots = WatchRoots::open({folder.path().native()});
};

using EventQueueLimitTest = WatchedTree;

TEST_F(EventQueueLimitTest, PastItsLimitAChangeLeavesOnlyItsFolder) {
  auto [sender, receiver] = make_event_queue(roots, 2);
  for (const char* name : {"a/1", "a/2", "b/3", "b/4", "c/d/5"}) {
    ASSERT_TRUE(sender.send({.path = at(name), .not_before = 50}));
  }
  EXPECT_EQ(receiver.try_receive()->path, at("a/1"));
  EXPECT_EQ(receiver.try_receive()->path, at("a/2"));
  EXPECT_FALSE(receiver.try_receive());
  const FolderBacklog dropped = receiver.take_backlog();
  EXPECT_EQ(dropped.folders(), (std::vector<BacklogFolder>{{root(), "b"}, {root(), "c/d"}}));
  EXPECT_EQ(dropped.since(), 50);
  EXPECT_TRUE(receiver.take_backlog().empty());
}

using WaitingChangesTest = WatchedTree;

TEST_F(WaitingChangesTest, PastTheLimitTheFolderIsKeptAndWhatWaitsThereJoinsIt) {
  WaitingChanges waiting{{}, FolderBacklog(roots)};
  for (std::size_t i = 0; i < kPendingLimit; ++i) {
    const std::string folder_name = i % 2 ? "a/" : "b/";
    add_waiting(waiting, {.path = at(folder_name + std::to_string(i)), .not_before = 1000}, kStart);
  }
  add_waiting(waiting, {.path = at("a/1"), .not_before = 10}, kStart + 1ms);
  EXPECT_EQ(waiting.pending.size(), kPendingLimit) << "a path already waiting waits again";
  EXPECT_EQ(waiting.pending.at(at("a/1")).not_before, 10);
  EXPECT_TRUE(waiting.backlog.empty());

  add_waiting(waiting, {.path = at("a/new"), .not_before = 500}, kStart + 2ms);
  EXPECT_EQ(waiting.backlog.folders(), (std::vector<BacklogFolder>{{root(), "a"}}));
  EXPECT_EQ(waiting.backlog.since(), 10) << "the earliest change joined the folder";
  EXPECT_EQ(waiting.pending.size(), kPendingLimit / 2);
  for (const auto& [path, change] : waiting.pending) EXPECT_TRUE(path.starts_with(at("b/")));

  add_waiting(waiting, {.path = at("a/later"), .not_before = 600}, kStart + 3ms);
  EXPECT_EQ(waiting.pending.size(), kPendingLimit / 2) << "a change in a kept folder joins it";
  add_waiting(waiting, {.path = at("c/room"), .not_before = 600}, kStart + 3ms);
  EXPECT_TRUE(waiting.pending.contains(at("c/room"))) << "room again for the others";
}

TEST_F(WaitingChangesTest, ATreeToReadAgainTakesInEverythingBelowIt) {
  WaitingChanges waiting{{}, FolderBacklog(roots)};
  add_waiting(waiting, {.path = at("x/1"), .not_before = 300}, kStart);
  add_waiting(waiting, {.path = at("y/2"), .not_before = 300}, kStart);
  add_waiting(waiting, {.path = folder.path().native(), .not_before = 200, .whole_folder = true},
              kStart);
  EXPECT_TRUE(waiting.pending.empty());
  EXPECT_EQ(waiting.backlog.folders(), (std::vector<BacklogFolder>{{root(), ""}}));
  EXPECT_EQ(waiting.backlog.since(), 200);
}

// The pump on its own thread with a clock the test moves. What is sent
// before the start is all taken in its first cycle, at the start time.
class PumpRun : public WatchedTree {
 protected:
  void start_pump() {
    PumpHooks hooks;
    hooks.now = [this] {
      std::lock_guard lock(mutex);
      ++now_calls;
      return now;
    };
    hooks.handle = [this](const std::string& path) {
      std::lock_guard lock(mutex);
      handled.push_back(path);
    };
    hooks.rescan = [this](FolderBacklog::Taken taken) {
      std::lock_guard lock(mutex);
      rescans.push_back(std::move(taken));
    };
    pump = std::thread([this, hooks]() { realtime_event_pump(queue.second, roots, hooks); });
  }
  void TearDown() override {
    input.reset();
    if (pump.joinable()) pump.join();
  }
  // The clock is read once for each change taken in.
  void wait_until_taken_in(std::size_t changes) {
    ASSERT_TRUE(test::eventually([&] {
      std::lock_guard lock(mutex);
      return now_calls >= changes;
    }));
  }
  void move_clock(PumpClock::duration by) {
    std::lock_guard lock(mutex);
    now += by;
  }
  std::size_t handled_count() {
    std::lock_guard lock(mutex);
    return handled.size();
  }
  std::size_t rescan_count() {
    std::lock_guard lock(mutex);
    return rescans.size();
  }

  std::mutex mutex;
  Instant now = kStart;
  std::size_t now_calls = 0;
  std::vector<std::string> handled;
  std::vector<FolderBacklog::Taken> rescans;
  std::pair<EventSender, EventReceiver> queue = make_event_queue(roots);
  std::optional<EventSender> input{std::move(queue.first)};
  std::thread pump;
};

TEST_F(PumpRun, ABurstOfOnePathIsHandledOnceAfterItSettles) {
  for (int i = 0; i < 4; ++i) input->send({.path = at("doc.txt")});
  input->send({.path = at("autre.txt")});
  start_pump();
  wait_until_taken_in(5);
  move_clock(1199ms);
  input->send({.path = at("autre.txt")});
  move_clock(1ms);
  ASSERT_TRUE(test::eventually([&] { return handled_count() == 1; }));
  EXPECT_EQ(handled, std::vector<std::string>{at("doc.txt")});
  move_clock(1200ms);
  ASSERT_TRUE(test::eventually([&] { return handled_count() == 2; }));
  EXPECT_EQ(handled, (std::vector<std::string>{at("doc.txt"), at("autre.txt")}));
  EXPECT_EQ(rescan_count(), 0u);
}

TEST_F(PumpRun, AFloodPastTheLimitIsReadAgainOnceItCalmsDown) {
  for (std::size_t i = 0; i < kPendingLimit + 500; ++i) {
    input->send({.path = at("flot/f" + std::to_string(i)), .not_before = 7});
  }
  input->send({.path = at("seul.txt"), .not_before = 9});
  start_pump();
  wait_until_taken_in(kPendingLimit + 501);
  move_clock(1200ms);
  ASSERT_TRUE(test::eventually([&] { return rescan_count() == 1 && handled_count() == 1; }));
  EXPECT_EQ(handled, std::vector<std::string>{at("seul.txt")});
  EXPECT_EQ(rescans[0].folders, (std::vector<BacklogFolder>{{root(), "flot"}}));
  EXPECT_EQ(rescans[0].since, 7);
}

TEST_F(PumpRun, AClosedQueueDropsWhatIsStillWaiting) {
  input->send({.path = at("jamais.txt")});
  input.reset();
  start_pump();
  pump.join();
  EXPECT_TRUE(handled.empty());
}

}  // namespace
}  // namespace talvo
