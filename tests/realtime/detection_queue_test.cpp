// Detections wait for the package index off the pump: while one waits for a
// slow package database, the pump goes on scanning the next file.

#include "realtime/detection_queue.h"

#include <atomic>
#include <filesystem>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "kit/eventually.h"
#include "kit/package_database.h"
#include "kit/sample_text.h"
#include "kit/temp_folder.h"
#include "quarantine/quarantine_store.h"
#include "realtime/event_pump.h"
#include "realtime/realtime_environment.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;

// A package database that answers only once the test lets it.
class HeldDatabase final : public platform::PackageDatabase {
 public:
  explicit HeldDatabase(fs::path root) : root_(std::move(root)) {}

  fs::path root() override {
    ++asked;
    released_.wait();
    return root_;
  }

  void release() { release_.set_value(); }

  std::atomic<int> asked{0};

 private:
  fs::path root_;
  std::promise<void> release_;
  std::shared_future<void> released_{release_.get_future().share()};
};

struct Counts {
  std::uint64_t files_checked = 0;
  std::uint64_t threats_caught = 0;
};

Counts counts_of(RealtimeState& state) {
  std::lock_guard lock(state.mutex);
  return {state.files_checked, state.threats_caught};
}

TEST(DetectionQueue, ThePumpScansOnWhileADetectionWaitsForThePackageIndex) {
  quarantine_clear_all();
  test::TempFolder folder;
  test::TempFolder database;
  const fs::path threat = folder.write("outil.com", test::eicar_text());
  const fs::path other = folder.write("note.txt", "contenu ordinaire");
  test::write_package_database(database.path(), "outils-fixture", {});
  const auto held = std::make_shared<HeldDatabase>(database.path());
  const platform::ScopedStandIn<platform::PackageDatabase> packages(held);

  auto state = std::make_shared<RealtimeState>();
  ScannedFiles scanned;
  DetectionQueue detections(state);
  const PumpHooks hooks =
      realtime_pump_hooks(WatchRoots::open({folder.path().native()}), state, scanned, detections);
  std::thread pump([&] {
    hooks.handle(threat.native());
    hooks.handle(other.native());
  });
  const bool scanned_on = test::eventually(
      [&] { return held->asked.load() > 0 && counts_of(*state).files_checked == 2; });
  const Counts while_held = counts_of(*state);
  const bool threat_still_there = fs::exists(threat);
  held->release();
  pump.join();
  detections.drain();

  EXPECT_TRUE(scanned_on) << "fichiers analysés : " << while_held.files_checked;
  EXPECT_EQ(while_held.threats_caught, 0u);
  EXPECT_TRUE(threat_still_there);
  EXPECT_EQ(counts_of(*state).threats_caught, 1u);
  EXPECT_FALSE(fs::exists(threat));
  EXPECT_TRUE(fs::exists(other));
  quarantine_clear_all();
}

}  // namespace
}  // namespace talvo
