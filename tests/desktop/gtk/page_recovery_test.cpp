/*
 * Checks how next_page_end_step chooses between reloading the page and showing the error. Each
 * case feeds a series of page-end times into one PageEnds and compares the steps it returns. The
 * cases put the cutoff at 60 s: an end 59 s after a reload shows the error, and an end 60 s after
 * it reloads again.
 */
#include "desktop/gtk/page_recovery.h"

#include <vector>

#include <gtest/gtest.h>

#include "kit/case_name.h"

namespace talvo::desktop {
namespace {

using std::chrono::seconds;

struct EndsCase {
  std::string name;
  std::vector<seconds> ends;  // after the first page load
  std::vector<PageEndStep> steps;
};

void PrintTo(const EndsCase& c, std::ostream* out) {
  *out << c.name;
}

class PageEndSteps : public testing::TestWithParam<EndsCase> {};

TEST_P(PageEndSteps, ReloadOnceThenShowTheErrorWithinAMinute) {
  // Ends are offsets from an hour past the steady clock's zero, so even the first end lies an hour
  // after a default-constructed time_point.
  const auto start = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  PageEnds ends;
  std::vector<PageEndStep> steps;
  // The same PageEnds is passed to every call, so each step depends on the ends before it. For
  // EachAMinuteApart, 150 s is only 30 s after the reload at 120 s, so the fourth step is the
  // error.
  for (const seconds at : GetParam().ends) steps.push_back(next_page_end_step(ends, start + at));
  EXPECT_EQ(steps, GetParam().steps);
}

constexpr PageEndStep kReload = PageEndStep::reload;
constexpr PageEndStep kError = PageEndStep::show_error;

INSTANTIATE_TEST_SUITE_P(
    Ends, PageEndSteps,
    testing::Values(EndsCase{"OneEnd", {seconds(5)}, {kReload}},
                    EndsCase{"AgainWithinAMinute", {seconds(5), seconds(64)}, {kReload, kError}},
                    EndsCase{"AgainAfterAMinute", {seconds(5), seconds(65)}, {kReload, kReload}},
                    EndsCase{"EachAMinuteApart",
                             {seconds(0), seconds(60), seconds(120), seconds(150)},
                             {kReload, kReload, kReload, kError}}),
    test::CaseName());

}  // namespace
}  // namespace talvo::desktop
