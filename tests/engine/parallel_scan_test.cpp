// The folder scan spread over worker threads answers exactly what the scan on
// one thread answers: the same summary, results, events and their order, and
// it stops at the same file, on generated trees.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/scan_engine.h"
#include "engine/scan_generation.h"
#include "engine/scan_threads.h"
#include "kit/case_name.h"
#include "kit/exclusions.h"
#include "kit/recording_sink.h"
#include "kit/sample_text.h"
#include "kit/temp_folder.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Past the workers' own buffers, so that files at the cap take pooled ones.
constexpr std::uint64_t kCap = 1536 * 1024;

std::string random_bytes(std::mt19937& random, std::size_t size) {
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>('a' + random() % 26);
  return bytes;
}

// Nested, skipped, excluded and deep folders (deeper than the walk keeps
// open), empty files, files at the cap and past it, threats before and beyond
// the cap, links, a dangling link and a FIFO.
void grow_tree(const test::TempFolder& tree, unsigned seed) {
  std::mt19937 random(seed);
  std::string deep = "deep";
  for (int level = 0; level < 40; ++level) deep += "/d" + std::to_string(level);
  const std::vector<std::string> folders = {
      "", "a", "a/b", "a/b/c", "e", "e/Node_Modules", "e/BUILD", "excluded/inner", deep, "f"};
  for (int index = 0; index < 240; ++index) {
    const std::string& folder = folders[random() % folders.size()];
    const unsigned kind = random() % 20;
    std::size_t size = 1 + random() % 8192;
    if (kind == 0) size = 0;
    if (kind == 1) size = kCap;
    if (kind == 2) size = kCap + 1 + random() % 100;
    std::string content = random_bytes(random, size);
    const bool infected = random() % 12 == 0;
    if (infected && size > test::eicar_text().size()) {
      // Past the cap the threat lies at the end, where it is not read.
      const std::size_t at = size > kCap ? size - test::eicar_text().size() : 0;
      content.replace(at, test::eicar_text().size(), test::eicar_text());
    }
    const std::string extension = random() % 30 == 0 ? ".pdb" : ".txt";
    tree.write((folder.empty() ? "" : folder + "/") + "f" + std::to_string(index) + extension,
               content);
  }
  fs::create_symlink(tree / "a/f0.txt", tree / "a/file-link");
  fs::create_directory_symlink(tree / "a", tree / "f/folder-link");
  fs::create_symlink(tree / "nothing", tree / "f/dangling");
  ASSERT_EQ(std::system(("mkfifo '" + (tree / "f/pipe").native() + "'").c_str()), 0);
}

enum class Entry { user, usb, silent };

struct Case {
  std::string name;
  Entry entry;
  std::optional<std::uint64_t> budget;     // user scans: whole seconds
  std::optional<std::size_t> cancel_call;  // the clock reading at which the stop comes
  std::chrono::milliseconds step;          // how far the clock moves per reading
  bool stops;                              // whether the scan ends before the walk does
};

// A clock that moves by one step at each reading and can bring in a stop,
// so that both engines see the same instants at the same files.
struct ScriptedClock {
  std::chrono::milliseconds step;
  std::optional<std::size_t> cancel_call;
  Instant at = Instant{} + 1h;
  std::size_t readings = 0;

  Instant read() {
    ++readings;
    if (cancel_call && readings == *cancel_call) scan_generation.fetch_add(1);
    at += step;
    return at;
  }
};

struct Outcome {
  ScanSummary summary;
  std::vector<std::string> events;  // name and payload of each, in order
  std::uint64_t done = 0;
  Instant last_emit;
  std::size_t readings = 0;
};

class ParallelScan : public testing::TestWithParam<Case> {
 protected:
  void TearDown() override { set_scan_threads(0); }

  Outcome scan(std::size_t threads, std::uint64_t done_before = 7) {
    set_scan_threads(threads);
    const Case& scenario = GetParam();
    ScriptedClock clock{scenario.step, scenario.cancel_call};
    const ClockReader now = [&clock] { return clock.read(); };
    test::RecordingSink sink;
    Outcome outcome;
    outcome.done = done_before;
    const Instant started = clock.at;
    outcome.last_emit = started - 1s;
    const std::string root = tree.path().native();
    switch (scenario.entry) {
      case Entry::user: {
        const ScanProgressContext context{.done = outcome.done,
                                          .generation = scan_generation.load(),
                                          .budget = scenario.budget,
                                          .started = started,
                                          .last_emit = outcome.last_emit,
                                          .app = sink,
                                          .label = "Analyse",
                                          .now = now};
        outcome.summary = scan_path_with_progress(root, kCap, context);
        break;
      }
      case Entry::usb: {
        const UsbProgressContext context{.generation = scan_generation.load(),
                                         .last_emit = outcome.last_emit,
                                         .app = sink,
                                         .label = "Analyse USB",
                                         .now = now};
        outcome.summary = scan_path_with_progress_usb_cmd(root, kCap, 3, started, context);
        break;
      }
      case Entry::silent:
        outcome.summary = scan_path_silent(root, kCap);
        break;
    }
    for (const test::RecordedEvent& event : sink.events) {
      outcome.events.push_back(event.name + " " + event.payload.dump());
    }
    outcome.readings = clock.readings;
    // The silent scan times itself on the real clock.
    if (scenario.entry == Entry::silent) outcome.summary.duration_ms = 0;
    return outcome;
  }

  test::TempFolder tree;
};

TEST_P(ParallelScan, AnswersAndReportsExactlyAsTheScanOnOneThread) {
  const test::ScopedExclusions exclusions({(tree / "excluded").native()});
  grow_tree(tree, 11);
  const Outcome serial = scan(1);
  // The cases are meant to find threats and, where they stop, to stop midway.
  ASSERT_GE(serial.summary.threats_found, GetParam().stops ? 1u : 2u);
  ASSERT_FALSE(serial.summary.error);
  if (GetParam().entry != Entry::silent) {
    ASSERT_GE(serial.events.size(), 2u);
  }

  for (const std::size_t threads : {2u, 8u}) {
    SCOPED_TRACE(threads);
    const Outcome parallel = scan(threads);
    EXPECT_EQ(parallel.summary, serial.summary);
    EXPECT_EQ(parallel.events, serial.events);
    EXPECT_EQ(parallel.done, serial.done);
    EXPECT_EQ(parallel.last_emit, serial.last_emit);
    EXPECT_EQ(parallel.readings, serial.readings);
  }
}

TEST_P(ParallelScan, StopsAtTheSameFileAsTheScanOnOneThread) {
  grow_tree(tree, 23);
  set_scan_threads(1);
  const std::uint64_t every_file = scan_path_silent(tree.path().native(), kCap).files_scanned;
  const Outcome serial = scan(1);
  if (GetParam().stops) {
    ASSERT_GT(serial.summary.files_scanned, 0u);
    ASSERT_LT(serial.summary.files_scanned, every_file);
  } else if (GetParam().entry != Entry::usb) {
    ASSERT_EQ(serial.summary.files_scanned, every_file);
  }
  const Outcome parallel = scan(8);
  EXPECT_EQ(parallel.summary, serial.summary);
  EXPECT_EQ(parallel.events, serial.events);
  EXPECT_EQ(parallel.done, serial.done);
}

INSTANTIATE_TEST_SUITE_P(
    Scans, ParallelScan,
    testing::Values(Case{"UserComplete", Entry::user, std::nullopt, std::nullopt, 70ms, false},
                    Case{"UserCancelled", Entry::user, std::nullopt, 60, 70ms, true},
                    Case{"UserBudgetSpent", Entry::user, 5, std::nullopt, 90ms, true},
                    Case{"UsbComplete", Entry::usb, std::nullopt, std::nullopt, 50ms, false},
                    Case{"UsbAfterThirtySeconds", Entry::usb, std::nullopt, std::nullopt, 700ms,
                         true},
                    Case{"UsbCancelled", Entry::usb, std::nullopt, 40, 50ms, true},
                    Case{"Silent", Entry::silent, std::nullopt, std::nullopt, 0ms, false}),
    test::CaseName());

}  // namespace
}  // namespace talvo
