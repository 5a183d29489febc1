#include "realtime/event_pump.h"

#include <algorithm>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "platform/watch_recorder.h"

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
  PendingMap pending = {{"/old", kStart},
                        {"/edge", kStart + 1ms},
                        {"/fresh", kStart + 2ms},
                        {"/barely", kStart + 1ms + 999us}};
  // 1,200 ms after /edge: /barely is 1,199.001 ms old, which truncates to 1,199.
  const auto taken = take_settled(pending, kStart + 1201ms);
  EXPECT_EQ(sorted(taken), (std::vector<std::string>{"/edge", "/old"}));
  EXPECT_EQ(pending.size(), 2u);
  EXPECT_TRUE(pending.contains("/fresh"));
  EXPECT_TRUE(take_settled(pending, kStart + 1201ms).empty());
}

TEST(TrimPendingTest, MoreThanTheLimitIsForgotten) {
  for (const auto& [count, left] : {std::pair{2000u, 2000u}, std::pair{2001u, 0u}}) {
    PendingMap pending;
    for (unsigned i = 0; i < count; ++i) pending["/f" + std::to_string(i)] = kStart;
    trim_pending(pending);
    EXPECT_EQ(pending.size(), left) << count;
  }
}

TEST(EventQueueTest, ClosesOnlyWhenEverySenderIsGoneAndNothingIsLeft) {
  auto [sender, receiver] = make_event_queue();
  {
    const EventSender second = sender;
    EXPECT_TRUE(second.send("/a"));
  }
  std::optional<EventSender> first(std::move(sender));
  EXPECT_EQ(receiver.receive_for(0ms).path, "/a");
  EXPECT_EQ(receiver.receive_for(1ms).kind, Received::Kind::timeout);
  ASSERT_TRUE(first->send("/b"));
  first.reset();
  EXPECT_EQ(receiver.receive_for(0ms).path, "/b");
  EXPECT_EQ(receiver.receive_for(0ms).kind, Received::Kind::closed);
}

TEST(EventQueueTest, SendingAfterTheReceiverIsGoneDropsThePath) {
  auto queue = std::make_unique<std::pair<EventSender, EventReceiver>>(make_event_queue());
  EventSender sender = queue->first;
  queue.reset();
  EXPECT_FALSE(sender.send("/a"));
}

// A clock that moves 600 ms at every reading, with what the pump handed on.
struct SteppingPump {
  std::mutex mutex;
  Instant now = kStart;
  std::vector<std::string> checked;
  std::vector<std::string> handled;

  PumpHooks hooks() {
    PumpHooks hooks;
    hooks.now = [this] {
      std::lock_guard lock(mutex);
      now += 600ms;
      return now;
    };
    hooks.scannable = [this](const std::string& path) {
      std::lock_guard lock(mutex);
      checked.push_back(path);
      return !path.ends_with(".tmp");
    };
    hooks.handle = [this](const std::string& path) {
      std::lock_guard lock(mutex);
      handled.push_back(path);
    };
    return hooks;
  }
  std::size_t checked_count() {
    std::lock_guard lock(mutex);
    return checked.size();
  }
};

TEST(EventPumpTest, BurstOfOnePathIsHandledOnceAfterItSettles) {
  SteppingPump fake;
  auto [sender, receiver] = make_event_queue();
  for (const char* path : {"/doc.txt", "/doc.txt", "/lock.tmp", "/doc.txt"}) sender.send(path);
  std::optional<EventSender> input(std::move(sender));
  std::thread pump([&, receiver = std::move(receiver)]() mutable {
    realtime_event_pump(receiver, fake.hooks());
  });
  ASSERT_TRUE(test::eventually([&] { return fake.checked_count() == 2; }));
  input->send("/doc.txt");
  ASSERT_TRUE(test::eventually([&] { return fake.checked_count() == 3; }));
  input.reset();
  pump.join();
  EXPECT_EQ(sorted(fake.checked), (std::vector<std::string>{"/doc.txt", "/doc.txt", "/lock.tmp"}));
  EXPECT_EQ(fake.handled, (std::vector<std::string>{"/doc.txt", "/doc.txt"}));
}

TEST(EventPumpTest, ClosedQueueDropsWhatIsStillPending) {
  SteppingPump fake;
  auto [sender, receiver] = make_event_queue();
  sender.send("/never.txt");
  { const EventSender gone = std::move(sender); }
  realtime_event_pump(receiver, fake.hooks());
  EXPECT_TRUE(fake.checked.empty());
}

}  // namespace
}  // namespace talvo
