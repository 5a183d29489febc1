// The update check at start and then once per day, week or month, as the
// settings say at each step, on a clock the test moves by hand.

#include "shell/update_schedule.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

// Wires the schedule's callbacks to the fixture's fields, so a test sets the clock, settings and
// check result directly and reads the check count and offered notices. `memory` carries the state
// from one step to the next.
class UpdateSteps : public testing::Test {
 protected:
  UpdateSteps() {
    schedule.download_page = "https://example.test/download/";
    // Each lambda captures this, so it reads the field's value at the time of the step, not at
    // construction.
    schedule.now = [this] { return now; };
    schedule.settings = [this] { return settings; };
    schedule.check = [this] {
      ++checks;
      return update;
    };
    schedule.offer = [this](Notice notice) { offered.push_back(std::move(notice)); };
  }

  // The wait the step asks for, `elapsed` after the previous one.
  seconds step(WallClock::duration elapsed = {}) {
    now += elapsed;
    return run_update_step(memory, schedule);
  }

  void frequency(std::string text) { settings.update_frequency = std::move(text); }

  UpdateSchedule schedule;
  UpdateScheduleMemory memory;
  Settings settings;
  // 20,000 days after the clock's epoch, so moving back by hours stays well after it.
  WallClock::time_point now = WallClock::time_point{} + hours(24 * 20'000);
  // Up to date at 1.0.7; tests replace this value to have a newer version announced.
  UpdateInfo update{false, "1.0.7", "1.0.7", false, "", "up_to_date", "x"};
  int checks = 0;
  std::vector<Notice> offered;
};

// The first step checks and asks for 1 h. At 23 h there is no check and the wait stays capped at 1
// h. At 23 h 50 the wait is the 10 min left, and at 24 h the second check runs: the wait is the
// time left to the next check, at most one hour.
TEST_F(UpdateSteps, ChecksAtStartThenOnceADay) {
  EXPECT_EQ(step(), hours(1));
  EXPECT_EQ(checks, 1);
  EXPECT_EQ(step(hours(23)), hours(1));
  EXPECT_EQ(checks, 1);
  EXPECT_EQ(step(minutes(50)), minutes(10));
  EXPECT_EQ(checks, 1);
  step(minutes(10));
  EXPECT_EQ(checks, 2);
}

struct FrequencyCase {
  std::string frequency;
  WallClock::duration interval;
};

class UpdateFrequencies : public UpdateSteps, public testing::WithParamInterface<FrequencyCase> {};

// One second before the interval there is no check, and at exactly the interval there is one.
TEST_P(UpdateFrequencies, TheNextCheckComesAfterTheInterval) {
  frequency(GetParam().frequency);
  step();
  step(GetParam().interval - seconds(1));
  EXPECT_EQ(checks, 1);
  step(seconds(1));
  EXPECT_EQ(checks, 2);
}

// An unknown frequency such as "sometimes" counts as daily.
INSTANTIATE_TEST_SUITE_P(Settings, UpdateFrequencies,
                         testing::Values(FrequencyCase{"daily", hours(24)},
                                         FrequencyCase{"weekly", hours(24 * 7)},
                                         FrequencyCase{"monthly", hours(24 * 30)},
                                         FrequencyCase{"sometimes", hours(24)}));

// The interval is read at each step and measured from the last check: 26 h after a monthly check,
// switching to daily checks at once.
TEST_F(UpdateSteps, AFrequencyChangedMeanwhileCountsFromTheLastCheck) {
  frequency("monthly");
  step();
  step(hours(25));
  EXPECT_EQ(checks, 1);
  frequency("daily");
  step(hours(1));
  EXPECT_EQ(checks, 2);
}

// A clock moved back before the last check brings a new check instead of a longer wait.
TEST_F(UpdateSteps, AClockSetBackChecksAgain) {
  step();
  step(-hours(2));
  EXPECT_EQ(checks, 2);
}

// An up-to-date answer offers nothing. A version is announced once: 1.0.9 a second time is
// skipped, while 1.1.0 brings a new notice.
TEST_F(UpdateSteps, EachAvailableVersionIsAnnouncedOnce) {
  step();
  EXPECT_TRUE(offered.empty());
  update = {true, "1.0.7", "1.0.9", false, "", "update_available", "Version 1.0.9 disponible."};
  step(hours(24));
  ASSERT_EQ(offered.size(), 1u);
  EXPECT_EQ(offered[0].kind, "update");
  EXPECT_EQ(offered[0].title, "Mise à jour TALVO disponible");
  EXPECT_EQ(offered[0].body, "Version 1.0.9 disponible.");
  EXPECT_EQ(offered[0].action, "download");
  EXPECT_EQ(offered[0].action_label, "Télécharger");
  EXPECT_EQ(offered[0].cause, NoticeCause::routine);
  step(hours(24));
  EXPECT_EQ(offered.size(), 1u);
  update.latest_version = "1.1.0";
  step(hours(24));
  EXPECT_EQ(offered.size(), 2u);
}

// The notice is still offered, even at the first step, but with an empty download page it has no
// action and no label.
TEST_F(UpdateSteps, WithoutADownloadPageTheNoticeOffersNoDownload) {
  schedule.download_page.clear();
  update = {true, "1.0.7", "1.0.9", false, "", "update_available", "Version 1.0.9 disponible."};
  step();
  ASSERT_EQ(offered.size(), 1u);
  EXPECT_EQ(offered[0].action, "");
  EXPECT_EQ(offered[0].action_label, "");
}

}  // namespace
}  // namespace talvo
