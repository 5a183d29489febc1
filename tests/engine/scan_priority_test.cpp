// Scans run at the CPU and I/O priority the settings choose, and so do the
// threads they start; the thread that asked for the scan keeps its own.

#include "engine/scan_priority.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/scan_engine.h"
#include "engine/scan_generation.h"
#include "kit/recording_sink.h"
#include "kit/scoped_settings.h"
#include "kit/temp_folder.h"

namespace talvo {
namespace {

using platform::ThreadPriority;
using platform::ThreadPriorityReading;

TEST(ScanPriorityTest, TheSettingIsReadAsTheListOffersIt) {
  const auto of = [](std::string text) {
    Settings settings;
    settings.scan_priority = std::move(text);
    return scan_priority(settings);
  };
  EXPECT_EQ(of("low"), ThreadPriority::low);
  EXPECT_EQ(of("normal"), ThreadPriority::normal);
  EXPECT_EQ(of("high"), ThreadPriority::high);
  EXPECT_EQ(of("Low"), ThreadPriority::normal);
  EXPECT_EQ(of(""), ThreadPriority::normal);
}

// The priority each file of a scan is read at, as the scan's clock sees it.
ThreadPriorityReading scan_reads_at(const test::TempFolder& tree) {
  test::RecordingSink sink;
  std::uint64_t done = 0;
  Instant last_emit = MonotonicClock::now();
  ThreadPriorityReading seen{};
  const ScanProgressContext context{.done = done,
                                    .generation = scan_generation.load(),
                                    .budget = std::nullopt,
                                    .started = MonotonicClock::now(),
                                    .last_emit = last_emit,
                                    .app = sink,
                                    .label = "Analyse",
                                    .now = [&] {
                                      seen = platform::read_thread_priority().value_or(seen);
                                      return MonotonicClock::now();
                                    }};
  const ScanSummary summary = scan_path_with_progress(tree.path().native(), 4096, context);
  EXPECT_EQ(summary.files_scanned, 1u);
  return seen;
}

// The nice value a thread at `nice` gets for the setting: low never raises
// it, high never lowers it.
int nice_for(const std::string& setting, int nice) {
  if (setting == "low") return std::max(nice, 10);
  if (setting == "high") return std::min(nice, -5);
  return nice;
}

class ScanAtPriority : public testing::TestWithParam<std::string> {};

// Tests run as root: raising the priority is allowed here.
TEST_P(ScanAtPriority, TheScanThreadRunsThereAndTheCallerStaysAsItWas) {
  const std::string setting = GetParam();
  test::TempFolder tree;
  tree.write("a.txt", "rien");
  const ThreadPriorityReading caller = platform::read_thread_priority().value();
  const test::ScopedSettings chosen([&](Settings& settings) { settings.scan_priority = setting; });
  const ThreadPriorityReading seen = scan_reads_at(tree);
  EXPECT_EQ(seen.nice, nice_for(setting, caller.nice));
  EXPECT_EQ(seen.io_class, setting == "low" ? platform::kIdleIoClass : caller.io_class);
  EXPECT_EQ(platform::read_thread_priority().value(), caller);
}

INSTANTIATE_TEST_SUITE_P(Settings, ScanAtPriority, testing::Values("low", "normal", "high"));

struct HelperRun {
  ThreadPriorityReading caller;
  ThreadPriorityReading body;
  ThreadPriorityReading worker;
};

// The helper, under another user when asked: one who may not raise a priority.
HelperRun run_helper(const std::string& priority, bool as_other_user) {
  const std::string command =
      (as_other_user ? std::string("setpriv --reuid 65534 --regid 65534 --clear-groups ")
                     : std::string()) +
      "'" + TALVO_PRIORITY_HELPER + "' " + priority;
  HelperRun run;
  const std::unique_ptr<FILE, int (*)(FILE*)> output(popen(command.c_str(), "r"), pclose);
  EXPECT_TRUE(output) << command;
  if (!output) return run;
  EXPECT_EQ(std::fscanf(output.get(), "%d %d %d %d %d %d", &run.caller.nice, &run.caller.io_class,
                        &run.body.nice, &run.body.io_class, &run.worker.nice, &run.worker.io_class),
            6)
      << command;
  return run;
}

TEST(ScanPriorityProcessTest, ThreadsStartedByALowScanInheritIt) {
  const HelperRun low = run_helper("low", true);
  EXPECT_EQ(low.body.nice, nice_for("low", low.caller.nice));
  EXPECT_EQ(low.body.io_class, platform::kIdleIoClass);
  EXPECT_EQ(low.worker, low.body);
}

TEST(ScanPriorityProcessTest, HighIsLeftUnchangedWhereItIsNotAllowed) {
  const HelperRun refused = run_helper("high", true);
  EXPECT_EQ(refused.body, refused.caller);
  EXPECT_EQ(refused.worker, refused.caller);
  const HelperRun allowed = run_helper("high", false);
  EXPECT_EQ(allowed.body.nice, nice_for("high", allowed.caller.nice));
  EXPECT_EQ(allowed.worker, allowed.body);
}

}  // namespace
}  // namespace talvo
