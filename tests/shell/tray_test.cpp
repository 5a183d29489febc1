/*
 * Checks the notification-area icon against a headless shell: how it is built, how the build
 * fails, what each menu item and icon event does, and the retry loop. A built tray carries a fixed
 * id, tooltip, 32-pixel icon and menu, and opens no menu on a left click. A menu item first shows,
 * unminimizes and focuses the main window, then emits a tray_action event or records exit code 0.
 * A retry logs each failed attempt with its reason and stops at the first success or after 20
 * failures.
 */
#include "shell/tray.h"

#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "kit/headless_shell_fixture.h"
#include "logs/startup_log.h"

namespace talvo {
namespace {

using desktop::RecordedEvent;
using desktop::RecordedOperation;

// Every test uses the fixture's app and the operations, events and log messages it records.
class Tray : public test::HeadlessShellTest {};

// The operations on "main", in this order, that a menu item or a released left click performs.
const std::vector<RecordedOperation> kTrayShowsMain = {
    {"main", "show"}, {"main", "unminimize"}, {"main", "set_focus"}};

TEST_F(Tray, IsBuiltWithItsMenuAndWithoutLeftClickMenu) {
  ASSERT_TRUE(build_tray(app));
  const std::optional<desktop::TrayConfig> tray = app->tray();
  ASSERT_TRUE(tray);
  EXPECT_EQ(tray->id, "talvo-tray");
  EXPECT_EQ(tray->tooltip, "TALVO Antivirus");
  EXPECT_EQ(tray->icon.width, 32u);
  EXPECT_FALSE(tray->menu_on_left_click);
  std::vector<std::string> lines;
  // Flattens the menu to "id=caption" lines, with separators as "---", so order and captions are
  // checked in one comparison.
  for (const desktop::TrayMenuEntry& entry : tray->menu) {
    lines.push_back(entry.separator ? "---" : entry.id + "=" + entry.caption);
  }
  const std::vector<std::string> expected = {"show=Ouvrir TALVO", "scan_quick=Analyse rapide",
                                             "updates=Rechercher une mise à jour", "---",
                                             "quit=Quitter"};
  EXPECT_EQ(lines, expected);
}

TEST_F(Tray, WithoutIconTheBuildFails) {
  app->has_icon = false;
  const auto built = build_tray(app);
  ASSERT_FALSE(built);
  // The failure reason is a plain string, and the retry logs quote it in parentheses.
  EXPECT_EQ(built.error(), "icône de fenêtre indisponible");
}

// `events` lists only what follows the win_vis event that every case starts with; `exit_codes` is
// what the app recorded, {0} only for quit.
struct MenuCase {
  std::string name;
  std::string item;
  std::vector<RecordedEvent> events;  // after win_vis
  std::vector<int> exit_codes;
};

void PrintTo(const MenuCase& c, std::ostream* out) {
  *out << c.name;
}

class TrayMenu : public Tray, public testing::WithParamInterface<MenuCase> {};

TEST_P(TrayMenu, ShowsTheMainWindowFirst) {
  // The main window is added before the build, so each item, even an unknown one, runs the show
  // sequence before its own action.
  app->headless->add_window("main", test::window_state(false));
  ASSERT_TRUE(build_tray(app));
  // The event goes through the callback stored in the tray config, the same path a real menu click
  // takes.
  app->tray()->on_menu_event(GetParam().item);
  EXPECT_EQ(operations(), kTrayShowsMain);
  std::vector<RecordedEvent> expected = {{"win_vis", "true"}};
  expected.insert(expected.end(), GetParam().events.begin(), GetParam().events.end());
  EXPECT_EQ(events(), expected);
  EXPECT_EQ(app->exit_codes(), GetParam().exit_codes);
}

// An unknown item still shows the main window, but it emits nothing else and does not exit.
INSTANTIATE_TEST_SUITE_P(
    Items, TrayMenu,
    testing::Values(MenuCase{"Show", "show", {}, {}},
                    MenuCase{"QuickScan", "scan_quick", {{"tray_action", "\"scan_quick\""}}, {}},
                    MenuCase{"Updates", "updates", {{"tray_action", "\"check_updates\""}}, {}},
                    MenuCase{"Quit", "quit", {}, {0}}, MenuCase{"Unknown", "other", {}, {}}),
    test::CaseName());

// With no main window, scan_quick emits no event, while quit still records exit code 0.
TEST_F(Tray, WithoutMainWindowOnlyQuitDoesAnything) {
  on_tray_menu_event(app, "scan_quick");
  on_tray_menu_event(app, "quit");
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(app->exit_codes(), std::vector<int>{0});
}

// A left-button press, a right click, a double click and a hover all leave no operation; only a
// released left click shows the window.
TEST_F(Tray, OnlyAReleasedLeftClickShowsTheMainWindow) {
  using Event = desktop::TrayIconEvent;
  app->headless->add_window("main", test::window_state(true));
  on_tray_icon_event(
      app, {Event::Kind::click, desktop::MouseButton::left, desktop::ButtonState::pressed});
  on_tray_icon_event(
      app, {Event::Kind::click, desktop::MouseButton::right, desktop::ButtonState::released});
  on_tray_icon_event(
      app, {Event::Kind::double_click, desktop::MouseButton::left, desktop::ButtonState::released});
  on_tray_icon_event(
      app, {Event::Kind::enter, desktop::MouseButton::left, desktop::ButtonState::released});
  EXPECT_TRUE(operations().empty());
  on_tray_icon_event(
      app, {Event::Kind::click, desktop::MouseButton::left, desktop::ButtonState::released});
  EXPECT_EQ(operations(), kTrayShowsMain);
}

// The first two builds fail and the third succeeds. A zero pause keeps the loop instant, and the
// log gets one line per failure plus one "ok" naming the successful attempt.
TEST_F(Tray, RetryLogsEachAttemptUntilTheFirstSuccess) {
  app->fail_tray_builds(2);
  retry_tray(app, std::chrono::milliseconds(0));
  EXPECT_EQ(app->tray_attempts(), 3);
  const std::vector<std::string> expected = {
      "tray: tentative 1 échouée (pas de zone de notification)",
      "tray: tentative 2 échouée (pas de zone de notification)", "tray: ok (tentative 3)"};
  EXPECT_EQ(log_messages(), expected);
}

// Without an icon every build fails: 20 failure lines plus one give-up line make 21 messages.
TEST_F(Tray, RetryGivesUpAfterTwentyAttempts) {
  app->has_icon = false;
  retry_tray(app, std::chrono::milliseconds(0));
  const std::vector<std::string> messages = log_messages();
  ASSERT_EQ(messages.size(), 21u);
  EXPECT_EQ(messages[0], "tray: tentative 1 échouée (icône de fenêtre indisponible)");
  EXPECT_EQ(messages[19], "tray: tentative 20 échouée (icône de fenêtre indisponible)");
  EXPECT_EQ(messages[20], "tray: abandon après 20 tentatives");
}

}  // namespace
}  // namespace talvo
