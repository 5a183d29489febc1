#include <string>

#include <gtest/gtest.h>

#include "engine/engine_info.h"
#include "engine/scan_engine.h"
#include "engine/scan_generation.h"
#include "kit/exclusions.h"
#include "kit/recording_sink.h"
#include "kit/sample_text.h"
#include "kit/temp_folder.h"

namespace talvo {
namespace {

class BrokenRules : public testing::Test {
 protected:
  // Checks the three signs of refusing before any work: the exact error text, zero files, and no
  // results.
  void expect_unavailable(const ScanSummary& summary) {
    EXPECT_EQ(summary.error, std::string(kRulesUnavailable));
    EXPECT_EQ(summary.files_scanned, 0u);
    EXPECT_TRUE(summary.results.empty());
  }

  test::TempFolder tree;
  test::RecordingSink sink;
  // done and last_emit are passed to the progress contexts; done still being 0 at the end shows no
  // file was counted.
  std::uint64_t done = 0;
  Instant last_emit{};
};

TEST_F(BrokenRules, EveryEntryPointAnswersWithoutTouchingThePath) {
  tree.write("a", test::eicar_text());
  // The excluded path is on the exclusion list only for this scope, so the exclusion check cannot
  // answer before the rules check.
  const test::ScopedExclusions exclusions({(tree / "excluded").native()});
  const ScanProgressContext run{
      done, scan_generation.load(), std::nullopt, Instant{}, last_emit, sink, "Analyse"};
  const UsbProgressContext usb{scan_generation.load(), last_emit, sink, "USB"};
  // An existing tree holding the test text, a path that does not exist, and an excluded one: all
  // three must give the same refusal.
  for (const std::string& path :
       {tree.path().native(), (tree / "missing").native(), (tree / "excluded").native()}) {
    SCOPED_TRACE(path);
    expect_unavailable(scan_path_silent(path, kUserScanReadCap));
    expect_unavailable(scan_path_with_progress(path, kUserScanReadCap, run));
    expect_unavailable(scan_path_with_progress_usb_watch(path, kUsbScanReadCap, kUsbScanDepth,
                                                         MonotonicClock::now(), usb));
    expect_unavailable(scan_path_with_progress_usb_cmd(path, kUsbScanReadCap, kUsbScanDepth,
                                                       MonotonicClock::now(), usb));
  }
  EXPECT_EQ(done, 0u);
  EXPECT_TRUE(sink.events.empty());
}

TEST_F(BrokenRules, EngineInfoIsNotOkButKeepsTheCount) {
  const EngineInfo info = read_engine_info();
  EXPECT_EQ(info.rules_count, 5u);
  EXPECT_FALSE(info.ok);
}

}  // namespace
}  // namespace talvo
