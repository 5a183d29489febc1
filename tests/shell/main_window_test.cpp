/*
 * Checks how the main window is shown, how a second start of the program is handled, how close
 * requests become hiding, and how the scan argument is picked from a command line. Cases run on
 * the headless shell fixture, which records each window request and each event sent to pages;
 * operations() and events() read them back. Parameter tables drive the second-start and
 * scan_argument cases, and PrintTo names each case in output.
 */
#include "shell/main_window.h"

#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "kit/headless_shell_fixture.h"
#include "shell/pending_scan.h"
#include "shell/scan_argument.h"

namespace talvo {
namespace {

using desktop::RecordedEvent;
using desktop::RecordedOperation;

class MainWindow : public test::HeadlessShellTest {};

// show, unminimize and set_focus, in this order, is what showing main means in every case here.
const std::vector<RecordedOperation> kShowMain = {
    {"main", "show"}, {"main", "unminimize"}, {"main", "set_focus"}};

TEST_F(MainWindow, ShowingAsksInOrderAndAnnouncesEvenWhenAlreadyVisible) {
  app->headless->add_window("main", test::window_state(true));
  // The window is visible already, yet all three requests are made and win_vis true is still sent.
  show_main_window(*app->window("main"));
  EXPECT_EQ(operations(), kShowMain);
  const std::vector<RecordedEvent> expected = {{"win_vis", "true"}};
  EXPECT_EQ(events(), expected);
}

TEST_F(MainWindow, FailingRequestsDoNotStopTheNextOnes) {
  desktop::WindowState failing;
  // Every request on this window fails.
  failing.requests_fail = true;
  app->headless->add_window("main", failing);
  show_main_window(*app->window("main"));
  // Each failure is passed over: all three requests are still made and the event still goes out.
  EXPECT_EQ(operations(), kShowMain);
  EXPECT_EQ(events().size(), 1u);
}

struct SecondStartCase {
  std::string name;
  std::vector<std::string> arguments;
  bool shows_main;
  std::vector<RecordedEvent> events;
};

void PrintTo(const SecondStartCase& c, std::ostream* out) {
  *out << c.name;
}

class SecondStart : public MainWindow, public testing::WithParamInterface<SecondStartCase> {};

TEST_P(SecondStart, ShowsTheWindowAndForwardsTheScanPath) {
  app->headless->add_window("main", test::window_state(false));
  single_instance_callback(app, GetParam().arguments, "/home/u");
  const std::vector<RecordedOperation> none;
  // Either all three show requests or none at all.
  EXPECT_EQ(operations(), GetParam().shows_main ? kShowMain : none);
  EXPECT_EQ(events(), GetParam().events);
}

// A scan path goes out as a JSON string after win_vis, its backslash escaped. --minimized alone
// keeps the window hidden and sends nothing. A --scan with no value, or an empty one, shows the
// window but sends no scan_target, even when a later --scan has a value.
INSTANTIATE_TEST_SUITE_P(
    Arguments, SecondStart,
    testing::Values(
        // The scan argument shows the window even with --minimized.
        SecondStartCase{"ScanAndMinimized",
                        {"talvo", "--scan", "D:\\x", "--minimized"},
                        true,
                        {{"win_vis", "true"}, {"scan_target", "\"D:\\\\x\""}}},
        SecondStartCase{"MinimizedAlone", {"talvo", "--minimized"}, false, {}},
        SecondStartCase{"NoArguments", {"talvo"}, true, {{"win_vis", "true"}}},
        SecondStartCase{"ScanLast", {"talvo", "--scan"}, true, {{"win_vis", "true"}}},
        SecondStartCase{
            "ScanEmpty", {"talvo", "--scan", "", "--scan", "E:\\y"}, true, {{"win_vis", "true"}}}),
    test::CaseName());

TEST_F(MainWindow, ScanPathWithoutMainWindowIsDropped) {
  // With no main window, the path is dropped: no request, no event.
  forward_scan_argument(app, {"talvo", "--scan", "/tmp/x"});
  EXPECT_TRUE(operations().empty());
  EXPECT_TRUE(events().empty());
}

TEST_F(MainWindow, CloseRequestOfAnyWindowOnlyHidesIt) {
  app->headless->add_window("notify", test::window_state(true));
  desktop::WindowEvent close{desktop::WindowEvent::Kind::close_requested};
  // A close request is cancelled through prevent_close and the window is hidden instead, which
  // sends win_vis false.
  on_close_requested(app->window("notify"), close);
  EXPECT_TRUE(close.prevent_close);
  EXPECT_FALSE(app->headless->state("notify")->visible);
  const std::vector<RecordedEvent> expected = {{"win_vis", "false"}};
  EXPECT_EQ(events(), expected);
}

TEST_F(MainWindow, OtherWindowEventsAreIgnored) {
  app->headless->add_window("main", test::window_state(true));
  desktop::WindowEvent focus{desktop::WindowEvent::Kind::focused};
  // A focus event leaves prevent_close false and causes no request or event.
  on_close_requested(app->window("main"), focus);
  EXPECT_FALSE(focus.prevent_close);
  EXPECT_TRUE(operations().empty());
  EXPECT_TRUE(events().empty());
}

struct ScanArgumentCase {
  std::string name;
  std::vector<std::string> arguments;
  std::optional<std::string> path;
};

void PrintTo(const ScanArgumentCase& c, std::ostream* out) {
  *out << c.name;
}

class ScanArgument : public testing::TestWithParam<ScanArgumentCase> {};

TEST_P(ScanArgument, OnlyTheFirstScanCounts) {
  EXPECT_EQ(scan_argument(GetParam().arguments), GetParam().path);
}

// Only the first --scan is read: an empty value gives nothing even though a later --scan has one,
// a trailing --scan has no value, and --Scan does not match.
INSTANTIATE_TEST_SUITE_P(
    Arguments, ScanArgument,
    testing::Values(
        ScanArgumentCase{"Two", {"talvo", "--scan", "D:\\x", "--scan", "E:\\y"}, "D:\\x"},
        ScanArgumentCase{"Last", {"talvo", "--minimized", "--scan"}, std::nullopt},
        ScanArgumentCase{
            "EmptyThenAnother", {"talvo", "--scan", "", "--scan", "E:\\y"}, std::nullopt},
        ScanArgumentCase{"WithMinimized", {"talvo", "--minimized", "--scan", "D:\\x"}, "D:\\x"},
        ScanArgumentCase{"OtherCase", {"talvo", "--Scan", "D:\\x"}, std::nullopt},
        ScanArgumentCase{"None", {"talvo"}, std::nullopt}),
    test::CaseName());

}  // namespace
}  // namespace talvo
