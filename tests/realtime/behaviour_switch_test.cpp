// The `heuristic` switch: off, a burst of encrypted writes raises no alert,
// while every file is still scanned.

#include <gtest/gtest.h>

#include "kit/scoped_settings.h"
#include "kit/temp_folder.h"
#include "realtime/changed_file.h"
#include "realtime/realtime_environment.h"
#include "store/history.h"

namespace talvo {
namespace {

// Bytes of the highest entropy: every value equally often.
std::string dense_bytes() {
  // Because 7 is odd, value * 7 + round hits every byte value once per round. For round 0 this
  // gives 0, 7, 14, and so on, so the 16384 bytes hold each value 64 times.
  std::string bytes;
  for (int round = 0; round < 64; ++round) {
    for (int value = 0; value < 256; ++value)
      bytes += static_cast<char>((value * 7 + round) & 0xff);
  }
  return bytes;
}

class BehaviourSwitch : public testing::TestWithParam<bool> {};

// Five dense writes are enough for one alert with the switch on. With it off none is raised, yet
// all five are still counted as checked.
TEST_P(BehaviourSwitch, FollowsTheHeuristicSettingAndScansAnyway) {
  const bool heuristic = GetParam();
  history_save({});
  // The setting holds only for this test's scope.
  const test::ScopedSettings chosen([&](Settings& settings) { settings.heuristic = heuristic; });
  test::TempFolder folder;
  const std::shared_ptr<const WatchRoots> roots = WatchRoots::open({folder.path().native()});
  auto state = std::make_shared<RealtimeState>();
  ScannedFiles scanned;
  DetectionQueue detections(state);
  for (int index = 0; index < 5; ++index) {
    const std::filesystem::path path =
        folder.write("doc" + std::to_string(index) + ".docx", dense_bytes());
    std::optional<SettledFile> file = open_settled_file(*roots, path.native());
    ASSERT_TRUE(file) << path;
    handle_changed_file(state, std::move(*file), scanned, detections);
  }
  EXPECT_EQ(state->files_checked, 5u);
  // The burst yields one alert, not one per file, and its one history event is the only one, since
  // the history was emptied first.
  EXPECT_EQ(state->ransomware_alerts, heuristic ? 1u : 0u);
  EXPECT_EQ(history_load().size(), heuristic ? 1u : 0u);
}

std::string on_or_off(const testing::TestParamInfo<bool>& param) {
  return param.param ? "On" : "Off";
}

INSTANTIATE_TEST_SUITE_P(Heuristic, BehaviourSwitch, testing::Bool(), on_or_off);

}  // namespace
}  // namespace talvo
