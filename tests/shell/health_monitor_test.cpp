/*
 * Drives run_health_pass with facts the fixture supplies and checks the notices it offers. Each
 * HealthSources callback is a lambda over a fixture field, so a case sets disks, the last scan
 * time, the epoch now, the process list and a steady clock, then calls pass. HealthMemory lasts
 * across passes within a case and carries the quiet periods and the once-per-run reminder; a case
 * clears it to start over. Each pass moves the clock first and returns only its own notices.
 */
#include "shell/health_monitor.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

using std::chrono::seconds;

// A pass over facts of the test's own, with a clock it moves by hand.
class HealthPass : public testing::Test {
 protected:
  HealthPass() {
    sources.disks = [this] { return disks; };
    sources.last_scan_epoch = [this] { return last_scan; };
    sources.unix_now = [this] { return now_epoch; };
    sources.snapshot = [this](std::uint64_t limit) {
      // Every snapshot request must carry a limit of 5.
      EXPECT_EQ(limit, 5u);
      // Only the process list matters here; the other three fields are zero.
      return SystemSnapshot{0, 0, 0, processes};
    };
    sources.clock = [this] { return clock; };
    sources.offer = [this](Notice notice) { offered.push_back(std::move(notice)); };
  }

  // The notices of one pass `elapsed` after the previous one.
  std::vector<Notice> pass(seconds elapsed = seconds(0)) {
    // The clock moves before the pass, so elapsed is the gap since the previous pass.
    clock += elapsed;
    offered.clear();
    run_health_pass(memory, sources);
    return offered;
  }

  std::vector<std::string> titles(seconds elapsed = seconds(0)) {
    std::vector<std::string> result;
    for (const Notice& notice : pass(elapsed)) result.push_back(notice.title);
    return result;
  }

  HealthMemory memory;
  HealthSources sources;
  std::vector<DiskSpace> disks;
  // Equal to now, so by default the scan reminder is not due.
  std::uint64_t last_scan = 1'800'000'000;
  std::optional<std::uint64_t> now_epoch = 1'800'000'000;
  std::vector<ProcessRow> processes;
  std::chrono::steady_clock::time_point clock{};
  std::vector<Notice> offered;
};

using Titles = std::vector<std::string>;

TEST_F(HealthPass, DiskNoticesFollowTheirThresholds) {
  // Of these seven rows only /, /big and /seven give notices, in list order; /data at 15 %, /eight
  // at 8 %, the flagged /key and /tiny give none.
  disks = {{"/", 100.0, 25.0, 12, false},    {"/data", 100.0, 20.0, 15, false},
           {"/big", 2000.0, 4.9, 0, false},  {"/seven", 100.0, 7.0, 7, false},
           {"/eight", 100.0, 8.0, 8, false}, {"/key", 64.0, 0.1, 0, true},
           {"/tiny", 0.9, 0.0, 0, false}};
  const std::vector<Notice> notices = pass();
  ASSERT_EQ(notices.size(), 3u);
  EXPECT_EQ(notices[0].kind, "disk");
  EXPECT_EQ(notices[0].title, "💽 Espace disque faible");
  EXPECT_EQ(notices[0].body,
            "/ : il ne reste que 25,0 Go libres (12 %). Pensez à libérer de l'espace.");
  EXPECT_EQ(notices[0].action, "optimize");
  EXPECT_EQ(notices[0].action_label, "Optimiser");
  // /big, with 4.9 Go free, gets the critical title and wording instead of the low one.
  EXPECT_EQ(notices[1].title, "⚠️ Espace disque critique");
  EXPECT_EQ(notices[1].body,
            "/big : il ne reste que 4,9 Go libres (0 %). Libérez de l'espace immédiatement.");
  EXPECT_EQ(notices[2].body.substr(0, 7), "/seven ");
}

TEST_F(HealthPass, ADiskStaysQuietForSixHoursAfterItsNotice) {
  disks = {{"/big", 2000.0, 4.9, 0, false}};
  EXPECT_EQ(pass().size(), 1u);
  // 21'600 s is six hours: a pass exactly then stays quiet, and one second later the notice
  // returns.
  EXPECT_TRUE(pass(seconds(21'600)).empty());
  EXPECT_EQ(pass(seconds(1)).size(), 1u);
}

TEST_F(HealthPass, TheScanReminderComesOncePerRunWhenTheLastScanIsOld) {
  // 432'000 s is five days: a scan exactly five days old brings no reminder, one second older
  // does.
  last_scan = *now_epoch - 432'000;
  EXPECT_TRUE(titles().empty());
  last_scan -= 1;
  EXPECT_EQ(titles(), Titles{"Analyse recommandée"});
  // The reminder comes once while the memory lasts, however old the scan stays.
  EXPECT_TRUE(titles().empty());
}

TEST_F(HealthPass, TheScanReminderReadsNeverAndTheClock) {
  // Zero reads as never scanned, with its own wording.
  last_scan = 0;
  const std::vector<Notice> notices = pass();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].kind, "info");
  EXPECT_EQ(notices[0].body,
            "Aucune analyse récente. Lancez un scan rapide pour vérifier votre système.");
  EXPECT_EQ(notices[0].action, "scan");
  EXPECT_EQ(notices[0].action_label, "Analyser");

  // Clearing the memory allows the reminder again, so only the times decide the next two passes.
  memory = {};
  last_scan = *now_epoch + 999'999;  // dated in the future
  EXPECT_TRUE(titles().empty());
  memory = {};
  last_scan = 1;
  now_epoch.reset();  // clock before 1970
  EXPECT_TRUE(titles().empty());
}

TEST_F(HealthPass, AHungryProgramIsNamedOnceAnHour) {
  // 1500 Mo is not enough; the next pass names firefox at 1501 Mo, the first hungry row, and one
  // program only.
  processes = {{"firefox", 1500, 0}};
  EXPECT_TRUE(titles().empty());
  processes = {{"firefox", 1501, 0}, {"code", 1600, 0}};
  const std::vector<Notice> notices = pass();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].kind, "ram");
  EXPECT_EQ(notices[0].body, "firefox utilise 1\u202F501 Mo de RAM.");
  processes = {{"code", 4000, 0}};
  // Exactly one hour after the notice a different hungry program still gets nothing; the quiet
  // hour covers all programs and ends one second later.
  EXPECT_TRUE(titles(seconds(3'600)).empty());
  EXPECT_EQ(titles(seconds(1)), Titles{"Application gourmande"});
}

}  // namespace
}  // namespace talvo
