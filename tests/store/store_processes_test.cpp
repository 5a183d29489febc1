/*
 * Runs two child processes of the store writer helper against one data folder at once, and checks
 * that neither loses the other's changes. run_two_writers starts the helper with the store name, a
 * count and the tag "a" or "b", and sends each child's output to a file named after its tag. It
 * then waits up to 120 seconds for each child to exit with 0, printing that output on failure.
 * Each test reads the store back and also checks that the folder holds only the store and its lock
 * file.
 */
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data_folder_fixture.h"
#include "kit/child_process.h"
#include "store/history.h"
#include "store/settings.h"
#include "store/stats.h"

namespace talvo {
namespace {

using test::read_file;

// Two copies of the program changing one store at the same moment.
class StoreProcesses : public test::DataFolderTest {
 protected:
  void run_two_writers(const std::string& store, int count) {
    std::vector<test::ChildProcess> writers;
    for (const std::string tag : {"a", "b"}) {
      auto writer = test::ChildProcess::start(TALVO_STORE_WRITER_PATH,
                                              {store, std::to_string(count), tag}, output_ / tag);
      // A writer that cannot start stops the test before the other is waited on.
      ASSERT_TRUE(writer) << writer.error();
      writers.push_back(std::move(*writer));
    }
    for (std::size_t i = 0; i < writers.size(); ++i) {
      // Index 0 was started with tag "a", so its output file is the one shown when it fails.
      EXPECT_EQ(writers[i].wait_for_exit(std::chrono::seconds(120)), 0)
          << read_file(output_ / (i == 0 ? "a" : "b"));
    }
  }

 private:
  test::TempFolder output_;
};

TEST_F(StoreProcesses, HistoryKeepsEveryAddOfBoth) {
  run_two_writers("history", 50);
  const std::vector<HistoryEvent> events = history_load();
  ASSERT_EQ(events.size(), 100u);
  std::set<std::uint64_t> counts;
  std::map<std::string, std::vector<std::string>> details;
  for (const HistoryEvent& event : events) {
    // Only the id's value modulo 1000 is compared, and each of the 100 events must give a
    // different one.
    counts.insert(event.id % 1000);
    details[event.title].push_back(event.detail);
  }
  // Each add saw every earlier one: the counts held before are 0 to 99.
  EXPECT_EQ(counts.size(), 100u);
  EXPECT_EQ(*counts.rbegin(), 99u);
  for (const std::string tag : {"a", "b"}) {
    ASSERT_EQ(details[tag].size(), 50u) << tag;
    // Each writer's details are expected in descending order, "49" first and "0" last, so both
    // order and completeness are checked.
    for (int i = 0; i < 50; ++i) EXPECT_EQ(details[tag][i], std::to_string(49 - i)) << tag;
  }
  EXPECT_EQ(names(), (std::vector<std::string>{"history.json", "history.lock"}));
}

TEST_F(StoreProcesses, StatsCountEveryScanOfBoth) {
  run_two_writers("stats", 50);
  // Two writers of 50 scans each give 100 files; 200 threats means 2 per scan.
  EXPECT_EQ(stats_load().files_scanned, 100u);
  EXPECT_EQ(stats_load().threats_blocked, 200u);
  EXPECT_EQ(names(), (std::vector<std::string>{"stats.json", "stats.lock"}));
}

TEST_F(StoreProcesses, SettingsSavesNeverFailEachOther) {
  run_two_writers("settings", 50);
  const std::vector<std::string> exclusions = settings_load().exclusions;
  // Whichever writer saved last wins, so the result is either writer's final exclusion, never a
  // mix. Neither writer may fail, since each must exit with 0.
  EXPECT_TRUE(exclusions == std::vector<std::string>{"/a49"} ||
              exclusions == std::vector<std::string>{"/b49"});
  EXPECT_EQ(names(), (std::vector<std::string>{"settings.json", "settings.lock"}));
}

}  // namespace
}  // namespace talvo
