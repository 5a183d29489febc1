// Scans run at the CPU and I/O priority the settings choose, and so do the
// threads they start; the thread that asked for the scan keeps its own.

#include "engine/scan_priority.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "engine/compiled_rules.h"
#include "engine/scan_engine.h"
#include "engine/scan_generation.h"
#include "kit/recording_sink.h"
#include "kit/scoped_settings.h"
#include "kit/temp_folder.h"
#include "kit/test_user.h"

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

bool is_root() {
  return ::geteuid() == 0;
}

// The nice value the scan starts from, and the setting: at 0 and at 15 a low
// scan that kept the smaller value instead of the larger reads apart, whatever
// nice value the test run itself has.
struct PriorityCase {
  std::string setting;
  int start_nice = 0;
};

void PrintTo(const PriorityCase& given, std::ostream* out) {
  *out << given.setting << " from nice " << given.start_nice;
}

class ScanAtPriority : public testing::TestWithParam<PriorityCase> {};

TEST_P(ScanAtPriority, TheScanThreadRunsThereAndTheCallerStaysAsItWas) {
  const PriorityCase& given = GetParam();
  if (given.setting == "high" && !is_root()) {
    GTEST_SKIP() << "raising a priority needs root (or CAP_SYS_NICE)";
  }
  test::TempFolder tree;
  tree.write("a.txt", "rien");
  // Saved and compiled at the test's own priority: at nice 15 or in the idle
  // I/O class on a busy machine, that work alone would take most of a minute.
  const test::ScopedSettings chosen(
      [&](Settings& settings) { settings.scan_priority = given.setting; });
  warm_up_rules();
  std::string skipped;
  // A thread of its own, so that its nice value is the case's alone.
  std::thread([&] {
    if (::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), given.start_nice) != 0) {
      skipped = "this run may not set nice " + std::to_string(given.start_nice);
      return;
    }
    const ThreadPriorityReading caller = platform::read_thread_priority().value();
    ASSERT_EQ(caller.nice, given.start_nice);
    const ThreadPriorityReading seen = scan_reads_at(tree);
    EXPECT_EQ(seen.nice, nice_for(given.setting, caller.nice));
    EXPECT_EQ(seen.io_class, given.setting == "low" ? platform::kIdleIoClass : caller.io_class);
    EXPECT_EQ(platform::read_thread_priority().value(), caller);
  }).join();
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

INSTANTIATE_TEST_SUITE_P(Settings, ScanAtPriority,
                         testing::Values(PriorityCase{"low", 0}, PriorityCase{"low", 15},
                                         PriorityCase{"normal", 0}, PriorityCase{"normal", 15},
                                         PriorityCase{"high", 0}, PriorityCase{"high", 15}),
                         [](const testing::TestParamInfo<PriorityCase>& param_info) {
                           return param_info.param.setting + "FromNice" +
                                  std::to_string(param_info.param.start_nice);
                         });

struct HelperRun {
  ThreadPriorityReading caller;
  ThreadPriorityReading body;
  ThreadPriorityReading worker;
  int may_raise = -1;
};

// The helper, under another user when asked: one who may not raise a priority.
HelperRun run_helper(const std::string& priority, bool as_other_user) {
  const std::string command =
      (as_other_user
           ? fmt::format("setpriv --reuid {0} --regid {0} --clear-groups ", test::test_user())
           : std::string()) +
      "'" + TALVO_PRIORITY_HELPER + "' " + priority;
  HelperRun run;
  const std::unique_ptr<FILE, int (*)(FILE*)> output(popen(command.c_str(), "r"), pclose);
  EXPECT_TRUE(output) << command;
  if (!output) return run;
  EXPECT_EQ(std::fscanf(output.get(), "%d %d %d %d %d %d %d", &run.caller.nice,
                        &run.caller.io_class, &run.body.nice, &run.body.io_class, &run.worker.nice,
                        &run.worker.io_class, &run.may_raise),
            7)
      << command;
  return run;
}

TEST(ScanPriorityProcessTest, ThreadsStartedByALowScanInheritIt) {
  if (!is_root()) GTEST_SKIP() << "the helper runs as another user through setpriv, as root";
  const HelperRun low = run_helper("low", true);
  EXPECT_EQ(low.body.nice, nice_for("low", low.caller.nice));
  EXPECT_EQ(low.body.io_class, platform::kIdleIoClass);
  EXPECT_EQ(low.worker, low.body);
}

TEST(ScanPriorityProcessTest, HighIsLeftUnchangedWhereItIsNotAllowed) {
  if (!is_root()) GTEST_SKIP() << "the helper runs as another user through setpriv, as root";
  const HelperRun refused = run_helper("high", true);
  EXPECT_EQ(refused.body, refused.caller);
  EXPECT_EQ(refused.worker, refused.caller);
  // The settings page is told so: "high" would run at normal priority.
  EXPECT_EQ(refused.may_raise, 0);
  const HelperRun allowed = run_helper("high", false);
  EXPECT_EQ(allowed.body.nice, nice_for("high", allowed.caller.nice));
  EXPECT_EQ(allowed.worker, allowed.body);
  EXPECT_EQ(allowed.may_raise, 1);
}

}  // namespace
}  // namespace talvo
