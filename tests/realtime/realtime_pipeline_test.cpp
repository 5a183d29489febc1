// The real watcher, queue, pump and handler on temporary trees, with clocks
// the tests move: a folder swapped for a link on the way to a changed file,
// and a watcher that fell behind until the kernel dropped notifications.

#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "kit/eventually.h"
#include "kit/sample_text.h"
#include "kit/stalled_handler.h"
#include "kit/temp_folder.h"
#include "quarantine/quarantine_list.h"
#include "realtime/event_pump.h"
#include "realtime/realtime_environment.h"
#include "realtime/watch_events.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One watched folder with the program's own pipeline. The pump reads its
// clock from the test, unless `real_pump_clock`.
class Pipeline {
 public:
  Pipeline(const fs::path& folder, bool real_pump_clock,
           std::size_t queue_limit = kQueuedChangeLimit)
      : roots_(WatchRoots::open({folder})) {
    auto [sender, receiver] = make_event_queue(roots_, queue_limit);
    platform::WatcherConfig config;
    config.wall_clock = [this] { return platform::wall_clock_now() + stall.skew.load(); };
    auto watcher = platform::FolderWatcher::create(
        [this, sender = std::move(sender)](const platform::WatchResult& result) {
          stall.hold_here();
          on_watch_event(result, sender, realtime_data_folder());
          note(result);
        },
        config);
    EXPECT_TRUE(watcher) << watcher.error();
    watcher_ = std::move(*watcher);
    EXPECT_TRUE(watcher_->watch_recursive(folder));
    PumpHooks hooks = realtime_pump_hooks(roots_, state, scanned_, detections_);
    if (!real_pump_clock) {
      hooks.now = [this] {
        std::lock_guard lock(mutex_);
        return now_;
      };
    }
    pump_ = std::thread([hooks, receiver = std::move(receiver), this]() mutable {
      realtime_event_pump(receiver, roots_, hooks);
    });
  }

  ~Pipeline() {
    watcher_.reset();  // the last sending end goes with it
    pump_.join();
  }

  void move_pump_clock(PumpClock::duration by) {
    std::lock_guard lock(mutex_);
    now_ += by;
  }

  bool reported(const fs::path& path) {
    return test::eventually([&] {
      std::lock_guard lock(mutex_);
      return reported_.contains(path.native());
    });
  }

  std::uint64_t threats_caught() const {
    std::lock_guard lock(state->mutex);
    return state->threats_caught;
  }

  test::StalledHandler stall{false};
  std::shared_ptr<RealtimeState> state = std::make_shared<RealtimeState>();

 private:
  void note(const platform::WatchResult& result) {
    if (!result) return;
    std::lock_guard lock(mutex_);
    reported_.insert(result->paths.begin(), result->paths.end());
  }

  std::shared_ptr<const WatchRoots> roots_;
  ScannedFiles scanned_;
  DetectionQueue detections_{state};
  std::unique_ptr<platform::FolderWatcher> watcher_;
  std::mutex mutex_;
  PumpClock::time_point now_ = PumpClock::time_point() + 100h;
  std::set<std::string> reported_;
  std::thread pump_;
};

bool quarantined_from(const fs::path& path) {
  for (const QuarantineEntry& entry : quarantine_list().entries) {
    if (entry.original_path == path.native()) return true;
  }
  return false;
}

struct SwapCase {
  std::string name;
  std::size_t depth;    // of the folder swapped for a link
  bool after_reported;  // the swap comes once the change is waiting for its turn
};

void PrintTo(const SwapCase& c, std::ostream* out) {
  *out << c.name;
}

class LinkSwap : public testing::TestWithParam<SwapCase> {};

TEST_P(LinkSwap, TheFileOutsideIsLeftAloneAndTheOneThatWasWrittenIsTaken) {
  const SwapCase& c = GetParam();
  test::TempFolder watched;
  test::TempFolder outside;
  const fs::path outside_file = outside.write("f.com", test::eicar_text());
  fs::path swapped = watched.path();
  for (std::size_t level = 0; level < c.depth; ++level) swapped /= "d" + std::to_string(level);
  fs::create_directories(swapped);
  Pipeline pipeline(watched.path(), false);

  const fs::path written = swapped / "f.com";
  std::ofstream(written, std::ios::binary) << test::eicar_text();
  if (c.after_reported) {
    ASSERT_TRUE(pipeline.reported(written));
  }
  const fs::path moved = swapped.parent_path() / "deplace";
  fs::rename(swapped, moved);
  fs::create_directory_symlink(outside.path(), swapped);
  ASSERT_TRUE(pipeline.reported(moved / "f.com"));

  // Whatever waits by now settles at each step of the clock.
  ASSERT_TRUE(test::eventually([&] {
    pipeline.move_pump_clock(kQuietTime);
    return pipeline.threats_caught() == 1;
  }));
  EXPECT_FALSE(fs::exists(moved / "f.com"));
  EXPECT_TRUE(quarantined_from(moved / "f.com"));
  EXPECT_EQ(test::read_file(outside_file), test::eicar_text());
  EXPECT_FALSE(quarantined_from(written));
  EXPECT_FALSE(quarantined_from(outside_file));
  EXPECT_EQ(pipeline.threats_caught(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Table, LinkSwap,
                         testing::Values(SwapCase{"DepthOneBeforeItIsReported", 1, false},
                                         SwapCase{"DepthOneWhileItWaits", 1, true},
                                         SwapCase{"DepthFiveBeforeItIsReported", 5, false},
                                         SwapCase{"DepthFiveWhileItWaits", 5, true}),
                         test::CaseName());

TEST(WatcherBehind, WhatTheKernelDroppedDuringALongStallIsStillScanned) {
  const std::size_t queue = test::kernel_queue_length().value_or(0);
  if (queue == 0 || queue > 1'000'000) GTEST_SKIP() << "the kernel queue cannot overflow here";
  test::TempFolder watched;
  // A queue as long as the kernel's: only the rescan after the overflow can
  // find what the kernel dropped.
  Pipeline pipeline(watched.path(), true, 2 * queue);
  pipeline.stall.arm();
  watched.write("declencheur.txt", "rien");
  pipeline.stall.wait_until_stalled();

  const fs::path early = watched.write("tot.com", test::eicar_text());
  // Each append is a modification and a close: twice the queue's length
  // of events fills it long before the last files below are written.
  for (std::size_t i = 0; i < queue; ++i) {
    std::ofstream(watched / ("journal" + std::to_string(i % 50) + ".txt"), std::ios::app)
        << "ligne\n";
  }
  const std::vector<fs::path> late = {
      watched.write("tard.com", test::eicar_text()),
      watched.write("sous/dossier/dernier.com", test::eicar_text())};
  // The watcher comes back 3 s later by its clock.
  pipeline.stall.skew = std::chrono::nanoseconds(3s).count();
  pipeline.stall.release();

  ASSERT_TRUE(test::eventually([&] { return pipeline.threats_caught() == 3; }))
      << fs::exists(early) << fs::exists(late[0]) << fs::exists(late[1]);
  EXPECT_FALSE(fs::exists(early));
  for (const fs::path& path : late) EXPECT_FALSE(fs::exists(path)) << path;
}

}  // namespace
}  // namespace talvo
