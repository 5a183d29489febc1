/*
 * Tests the stats store: loading stats.json into a Stats record, adding scan and out-of-scan
 * threat counts to it, and turning the last scan time into an age label. Each StatsStore test runs
 * in the DataFolderTest fixture, seeds stats.json by hand when it needs a starting state, calls
 * the recording functions, then reads back through stats_load, the raw file text or the folder's
 * names. Other cases cover these situations: a file lacking a required key is treated as empty and
 * renamed aside, a failed replace leaves the old file, and eight threads recording at once lose no
 * count.
 */
#include "store/stats.h"

#include <cerrno>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "data_folder_fixture.h"
#include "kit/case_name.h"
#include "kit/failing_write_steps.h"
#include "store/epoch_clock.h"

namespace talvo {
namespace {

using test::DataFolderTest;
using test::read_file;

class StatsStore : public DataFolderTest {};

TEST_F(StatsStore, MissingFileIsAllZerosAndNeverScanned) {
  EXPECT_EQ(stats_load(), Stats{});
  // A last_scan_epoch of 0 is the "never scanned" case, matching the "never" row of the label
  // table below.
  EXPECT_EQ(last_scan_label(stats_load().last_scan_epoch), "Jamais");
}

TEST_F(StatsStore, RecordingOntoNothingWritesTheScanAndItsEnd) {
  // The clock is read before and after the call, so the stamp can be checked within that window
  // without faking time.
  const std::uint64_t before = epoch_seconds_now();
  stats_record_scan(120, 2);
  const std::uint64_t after = epoch_seconds_now();

  const Stats stats = stats_load();
  EXPECT_EQ(stats.files_scanned, 120u);
  EXPECT_EQ(stats.threats_blocked, 2u);
  EXPECT_GE(stats.last_scan_epoch, before);
  EXPECT_LE(stats.last_scan_epoch, after);
  // The exact text pins the key order and the two-space indent. It also shows that
  // threats_unhandled is written as 0 when stats_record_scan gets only two arguments. Braces are
  // doubled because fmt::format treats single braces as fields.
  EXPECT_EQ(read_file(file("stats.json")),
            fmt::format("{{\n  \"files_scanned\": 120,\n  \"threats_blocked\": 2,\n"
                        "  \"last_scan_epoch\": {},\n  \"threats_unhandled\": 0\n}}",
                        stats.last_scan_epoch));
}

// Threats handled outside a scan (real-time protection, drives) count with
// the scans' own, and leave the time of the last scan as it was.
TEST_F(StatsStore, ThreatsOutsideScansAddUpWithoutStampingAScan) {
  // The seed has no threats_unhandled key, yet it loads with its values rather than being treated
  // as unreadable. Traced: files 10+4=14, blocked 2+1+2+1=6, unhandled 0+0+3+1=4.
  write("stats.json", R"({"files_scanned":10,"threats_blocked":2,"last_scan_epoch":5})");
  stats_record_threats(1, 0);
  stats_record_threats(2, 3);
  stats_record_scan(4, 1, 1);
  Stats stats = stats_load();
  EXPECT_EQ(stats.files_scanned, 14u);
  EXPECT_EQ(stats.threats_blocked, 6u);
  EXPECT_EQ(stats.threats_unhandled, 4u);
  // Only the stats_record_scan call moves the stamp past 5; the stats_record_threats calls before
  // it do not.
  EXPECT_GT(stats.last_scan_epoch, 5u);

  write("stats.json",
        R"({"files_scanned":1,"threats_blocked":0,"last_scan_epoch":5,"threats_unhandled":0})");
  stats_record_threats(1, 0);
  stats = stats_load();
  EXPECT_EQ(stats.threats_blocked, 1u);
  // A threats-only record keeps the seeded stamp of 5.
  EXPECT_EQ(stats.last_scan_epoch, 5u);
  stats_record_threats(0, 0);  // nothing to write
  EXPECT_EQ(stats_load(), stats);
}

TEST_F(StatsStore, RecordingAddsToTheTotals) {
  write("stats.json", R"({"files_scanned":1000,"threats_blocked":7,"last_scan_epoch":5})");
  // The new count adds to the stored one, 1000+10=1010, and a scan with no threats leaves
  // threats_blocked at 7.
  stats_record_scan(10, 0);
  const Stats stats = stats_load();
  EXPECT_EQ(stats.files_scanned, 1010u);
  EXPECT_EQ(stats.threats_blocked, 7u);
  EXPECT_GT(stats.last_scan_epoch, 5u);
}

TEST_F(StatsStore, FileWithoutAKeyStartsAgainAndIsKeptAside) {
  const std::string partial = R"({"files_scanned":1000,"last_scan_epoch":5})";
  write("stats.json", partial);
  // With threats_blocked missing, the whole file loads as zeros; the 1000 it does hold is not
  // used.
  EXPECT_EQ(stats_load(), Stats{});

  // The next record starts from the zeros, giving 3 rather than 1003, and the unreadable file is
  // renamed rather than overwritten.
  stats_record_scan(3, 1);
  EXPECT_EQ(stats_load().files_scanned, 3u);
  EXPECT_EQ(stats_load().threats_blocked, 1u);
  const std::vector<std::string> found = names();
  // The three names are the new stats.json, the copy kept aside and the lock file.
  ASSERT_EQ(found.size(), 3u);
  EXPECT_TRUE(found[1].starts_with("stats.json.unreadable-")) << found[1];
  EXPECT_EQ(found[2], "stats.lock");
  EXPECT_EQ(read_file(file(found[1])), partial);
}

TEST_F(StatsStore, InterruptedWriteLeavesThePreviousFile) {
  stats_record_scan(5, 0);
  const std::string before = read_file(file("stats.json"));
  {
    // For this scope the replace step fails with EIO, so the record of 7 files never lands.
    // stats_record_scan reports nothing to the caller here.
    test::ScopedWriteFailure crash(test::WriteStep::replace, EIO);
    stats_record_scan(7, 1);
  }
  EXPECT_EQ(read_file(file("stats.json")), before);
  // The failed write leaves no temporary file behind in the folder.
  EXPECT_EQ(names(), (std::vector<std::string>{"stats.json", "stats.lock"}));
}

TEST_F(StatsStore, ConcurrentScansAreAllCounted) {
  std::vector<std::thread> scanners;
  // Traced: 8 threads each record 100 scans of (1, 2), so the totals are 800 and 1600. Any lost
  // update would show as a lower number.
  for (int t = 0; t < 8; ++t) {
    scanners.emplace_back([] {
      for (int i = 0; i < 100; ++i) stats_record_scan(1, 2);
    });
  }
  for (std::thread& scanner : scanners) scanner.join();
  EXPECT_EQ(stats_load().files_scanned, 800u);
  EXPECT_EQ(stats_load().threats_blocked, 1600u);
}

// One row of the label table, holding the last scan time, the current time and the expected text.
// The name is used only to print the case.
struct LabelCase {
  const char* name;
  std::uint64_t epoch;
  std::uint64_t now;
  const char* label;
};

// Printing only the name makes a failing parameter show as its case name rather than as raw bytes.
void PrintTo(const LabelCase& c, std::ostream* out) {
  *out << c.name;
}

class LastScanLabel : public testing::TestWithParam<LabelCase> {};

TEST_P(LastScanLabel, NamesTheAge) {
  EXPECT_EQ(last_scan_label(GetParam().epoch, GetParam().now), GetParam().label);
}

constexpr std::uint64_t kNow = 1'700'000'000;

// The rows pin each boundary. Under 60 s gives "À l’instant", 60 to 3599 s give whole minutes
// (3599 gives 59), 3600 to 86399 s give whole hours (86399 gives 23), and from 86400 s whole days.
// A stamp after now, and a clock of 0, both give "À l’instant", not a huge age.
INSTANTIATE_TEST_SUITE_P(Table, LastScanLabel,
                         testing::Values(LabelCase{"never", 0, kNow, "Jamais"},
                                         LabelCase{"age_0", kNow, kNow, "À l’instant"},
                                         LabelCase{"age_59", kNow - 59, kNow, "À l’instant"},
                                         LabelCase{"age_60", kNow - 60, kNow, "Il y a 1 min"},
                                         LabelCase{"age_3599", kNow - 3599, kNow, "Il y a 59 min"},
                                         LabelCase{"age_3600", kNow - 3600, kNow, "Il y a 1 h"},
                                         LabelCase{"age_86399", kNow - 86399, kNow, "Il y a 23 h"},
                                         LabelCase{"age_86400", kNow - 86400, kNow, "Il y a 1 j"},
                                         LabelCase{"age_432000", kNow - 432000, kNow, "Il y a 5 j"},
                                         LabelCase{"future", kNow + 3600, kNow, "À l’instant"},
                                         LabelCase{"clock_before_1970", kNow, 0, "À l’instant"}),
                         test::CaseName());

TEST(LastScanLabelNow, ReadsTheSystemClock) {
  // The one-argument form reads the current time itself; 7200 seconds is exactly 2 hours.
  EXPECT_EQ(last_scan_label(epoch_seconds_now() - 7200), "Il y a 2 h");
}

}  // namespace
}  // namespace talvo
