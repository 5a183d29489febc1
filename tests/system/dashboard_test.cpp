/*
 * Checks how dashboard_from turns the rule count, memory totals, statistics, realtime state and
 * current time into a 0 to 100 score, memory figures and French labels. It also checks how
 * compute_dashboard reads the same facts from the machine and from files under LOCALAPPDATA. The
 * score tables fix the deductions: a memory load above 80 % takes 4 and above 90 % takes 8, a scan
 * older than seven days or never made takes 12, and realtime off takes 35. A fact that cannot be
 * read adds an entry to unread_facts and takes nothing off. disk_free_list is checked for unit
 * conversion, rounding and the repair of invalid name bytes.
 */
#include "system/dashboard.h"

#include <gtest/gtest.h>

#include "kit/environment.h"
#include "kit/temp_folder.h"
#include "system/memory_units.h"

namespace talvo {
namespace {

// Fixed current time in epoch seconds, so the scan-age cases are exact: kNow - 604'800 is seven
// days to the second.
constexpr std::uint64_t kNow = 1'800'000'000;

// Memory is given here in MiB as total and used, while MemoryTotals takes bytes with the free
// amount second, so 1000 and 400 give 600 MiB free and a 40 % load.
DashboardInputs inputs(std::uint64_t total_mb, std::uint64_t used_mb, std::uint64_t last_scan,
                       bool realtime) {
  return {.rules_count = 5,
          .memory = platform::MemoryTotals{total_mb * kMebibyte, (total_mb - used_mb) * kMebibyte},
          .stats = Stats{.files_scanned = 40, .threats_blocked = 2, .last_scan_epoch = last_scan},
          .realtime = {.active = realtime},
          .now_epoch = kNow};
}

struct ScoreCase {
  std::string name;
  DashboardInputs inputs;
  std::uint32_t mem_percent;
  std::uint32_t score;
};

TEST(DashboardScore, FollowsMemoryScanAgeAndRealtime) {
  const std::uint64_t hour_ago = kNow - 3600;
  // The worst case adds every deduction: a 95 % load takes 8, a last scan of 0 (never) takes 12
  // and realtime off takes 35, leaving 45. A scan time after kNow counts as recent.
  for (const ScoreCase& c : {
           // 6552 of 8192 MiB is 79.98 %, which shows as 80 yet costs nothing, so the deduction
           // goes by the unrounded load; 80.57 % costs 4.
           ScoreCase{"load_79_98_is_80", inputs(8192, 6552, hour_ago, true), 80, 100},
           ScoreCase{"load_80_57_is_81", inputs(8192, 6600, hour_ago, true), 81, 96},
           ScoreCase{"load_90", inputs(1000, 900, hour_ago, true), 90, 96},
           ScoreCase{"load_91", inputs(1000, 910, hour_ago, true), 91, 92},
           ScoreCase{"worst", inputs(1000, 950, 0, false), 95, 45},
           ScoreCase{"scan_exactly_seven_days", inputs(1000, 400, kNow - 604'800, true), 40, 100},
           ScoreCase{"scan_a_second_older", inputs(1000, 400, kNow - 604'801, true), 40, 88},
           ScoreCase{"scan_in_the_future", inputs(1000, 400, kNow + 50, true), 40, 100},
           ScoreCase{"realtime_off", inputs(1000, 400, hour_ago, false), 40, 65},
       }) {
    const DashboardStats stats = dashboard_from(c.inputs);
    EXPECT_EQ(stats.mem_percent, c.mem_percent) << c.name;
    EXPECT_EQ(stats.score, c.score) << c.name;
  }
}

TEST(DashboardScore, AnUnknownClockDropsOnlyTheAgeTest) {
  // Without a clock, a scan at epoch 1 cannot be aged and costs nothing, but a scan time of 0
  // still reads as never made and takes 12.
  DashboardInputs old_scan = inputs(1000, 400, 1, true);
  old_scan.now_epoch.reset();
  EXPECT_EQ(dashboard_from(old_scan).score, 100u);
  DashboardInputs never = inputs(1000, 400, 0, true);
  never.now_epoch.reset();
  EXPECT_EQ(dashboard_from(never).score, 88u);
}

TEST(Dashboard, CarriesTheCountersAndLabels) {
  const DashboardStats stats = dashboard_from(inputs(1000, 400, kNow - 3600, true));
  // 400 of 1000 MiB, with a scan an hour before kNow, gives the full 100 and the one-hour label.
  EXPECT_EQ(stats, (DashboardStats{.score = 100,
                                   .files_scanned = 40,
                                   .threats_blocked = 2,
                                   .rules_count = 5,
                                   .realtime_active = true,
                                   .used_mem_mb = 400,
                                   .total_mem_mb = 1000,
                                   .mem_percent = 40,
                                   .db_status = "À jour",
                                   .last_scan_label = "Il y a 1 h"}));
}

TEST(Dashboard, TotalMemoryUnderOneMebibyteReadsAsZeroLoad) {
  DashboardInputs tiny = inputs(1000, 400, kNow, true);
  // 1000 bytes in total is 0 MiB; the load then reads as 0 %, and such memory still counts as
  // read.
  tiny.memory = platform::MemoryTotals{1000, 10};
  EXPECT_EQ(dashboard_from(tiny).mem_percent, 0u);
  EXPECT_TRUE(dashboard_from(tiny).unread_facts.empty());
}

// A fact that could not be read takes nothing off and is named with its
// reason; the facts that were read still count.
TEST(DashboardScore, CountsOnlyTheFactsItCouldRead) {
  struct UnreadCase {
    std::string name;
    bool memory_read;
    bool stats_read;
    std::uint32_t score;
    std::vector<UnreadFact> unread;
  };
  // Each case starts from a 95 % load (-8) and no scan (-12). With memory unread the 8 is not
  // taken, with statistics unread the 12 is not, and the entries list memory before statistics.
  const UnreadCase cases[] = {
      {"all_read", true, true, 92 - 12, {}},
      {"memory_unread", false, true, 100 - 12, {{"mémoire", "Mémoire illisible : m"}}},
      {"stats_unread", true, false, 92, {{"statistiques", "Statistiques illisibles : s"}}},
      {"none_read",
       false,
       false,
       100,
       {{"mémoire", "Mémoire illisible : m"}, {"statistiques", "Statistiques illisibles : s"}}},
  };
  for (const UnreadCase& c : cases) {
    DashboardInputs facts = inputs(1000, 950, 0, true);  // loaded and never scanned
    if (!c.memory_read) facts.memory = std::unexpected("Mémoire illisible : m");
    if (!c.stats_read) facts.stats = std::unexpected("Statistiques illisibles : s");
    const DashboardStats stats = dashboard_from(facts);
    EXPECT_EQ(stats.score, c.score) << c.name;
    EXPECT_EQ(stats.unread_facts, c.unread) << c.name;
  }
}

TEST(Dashboard, WithoutStatisticsTheScanCountsAsNeverMade) {
  const test::TempFolder root;
  // LOCALAPPDATA points to an empty folder, so no statistics file exists; a missing file counts as
  // never scanned, not as unread, hence Jamais and a score of at most 88.
  const test::ScopedEnvironment local("LOCALAPPDATA", root.path().string());
  // Memory comes from this machine, so only a nonzero total and the score bound can be checked.
  const DashboardStats stats = compute_dashboard(7, {.active = true});
  EXPECT_EQ(stats.last_scan_label, "Jamais");
  EXPECT_EQ(stats.rules_count, 7u);
  EXPECT_TRUE(stats.realtime_active);
  EXPECT_GT(stats.total_mem_mb, 0u);
  EXPECT_LE(stats.score, 88u);
}

TEST(Dashboard, UnreadableMemoryAndStatisticsAreNamedNotScored) {
  const test::TempFolder root;
  const test::ScopedEnvironment local("LOCALAPPDATA", root.path().string());
  // A malformed meminfo and a missing proc folder ("none") must answer alike: both facts are
  // unread and named with their paths, so nothing is deducted and the score stays 100.
  root.write("proc/meminfo", "MemTotal: lots\n");
  root.write("TALVO/stats.json", "{not json");
  for (const char* proc : {"proc", "none"}) {
    const DashboardStats stats = compute_dashboard(7, {.active = true}, root / proc);
    EXPECT_EQ(stats.score, 100u) << proc;
    EXPECT_EQ(stats.unread_facts,
              (std::vector<UnreadFact>{
                  {"mémoire", "Mémoire illisible : " + (root / proc / "meminfo").string()},
                  {"statistiques",
                   "Statistiques illisibles : " + (root / "TALVO" / "stats.json").string()}}))
        << proc;
  }
}

TEST(DiskFreeList, GivesGigabytesAndRoundedPercent) {
  // Bytes become decimal gigabytes (divided by 1e9), and the second figure's share of the first is
  // rounded: 51.2 of 512.1 GB gives 10, 125 of 1000 bytes gives 12.5 and so 13, and a zero total
  // gives 0. The invalid path byte becomes U+FFFD.
  EXPECT_EQ(disk_free_list({{"/", 512'110'190'592, 51'211'019'059, false},
                            {"/media/key", 0, 0, true},
                            {"/d\xff", 1000, 125, false}}),
            (std::vector<DiskSpace>{{"/", 512.110190592, 51.211019059, 10, false},
                                    {"/media/key", 0.0, 0.0, 0, true},
                                    {"/d\xEF\xBF\xBD", 1e-6, 1.25e-7, 13, false}}));
}

}  // namespace
}  // namespace talvo
