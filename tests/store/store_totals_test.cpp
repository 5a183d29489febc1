/*
 * Checks that stored totals stop at the largest unsigned 64-bit value rather than wrapping around
 * to small numbers, both when stats add a scan and when history_summary sums its records.
 */
#include <gtest/gtest.h>

#include "data_folder_fixture.h"
#include "store/history.h"
#include "store/stats.h"

namespace talvo {
namespace {

class SaturatingTotals : public test::DataFolderTest {};

TEST_F(SaturatingTotals, StatsStopAtTheLargestValue) {
  write("stats.json",
        R"({"files_scanned":18446744073709551615,"threats_blocked":18446744073709551614,)"
        R"("last_scan_epoch":5})");
  // Traced: the largest value plus 1, and the largest value minus 1 plus 3, would both wrap. Both
  // stay at the largest value instead.
  stats_record_scan(1, 3);
  EXPECT_EQ(stats_load().files_scanned, 18446744073709551615u);
  EXPECT_EQ(stats_load().threats_blocked, 18446744073709551615u);
  // Recording zeros onto a total that is already at the limit keeps it there.
  stats_record_scan(0, 0);
  EXPECT_EQ(stats_load().files_scanned, 18446744073709551615u);
}

TEST_F(SaturatingTotals, HistoryTotalsStopAtTheLargestValue) {
  // The first record holds the largest value in its last three fields and the second holds 1
  // there, so each sum would wrap to 0 without the stop.
  write("history.json",
        R"([[2,"Analyses","t","d","Réussi",2,1,18446744073709551615,18446744073709551615,)"
        R"(18446744073709551615],[1,"Analyses","t","d","Réussi",1,1,1,1,1]])");
  const HistorySummary summary = history_summary();
  EXPECT_EQ(summary.threats, 18446744073709551615u);
  EXPECT_EQ(summary.total_ms, 18446744073709551615u);
  EXPECT_EQ(summary.bytes_scanned, 18446744073709551615u);
}

}  // namespace
}  // namespace talvo
