/*
 * Checks show_notification and the helpers around it: when a notice reaches the notify popup,
 * where the popup is placed, how it is created when missing, which notices also reach the pages,
 * the start-up protection notice and the popup's action buttons. Cases run on the headless shell
 * fixture, which records window requests and page events. A notice is shown only while the main
 * window is hidden, minimised or missing, and then reaches the popup as a notify_show event
 * carrying the notice as JSON. The last case sends the commands through dispatch_command, as a
 * page would.
 */
#include "shell/notification_popup.h"

#include <gtest/gtest.h>

#include "commands/command_dispatch.h"
#include "kit/case_name.h"
#include "kit/headless_shell_fixture.h"
#include "kit/wait.h"

namespace talvo {
namespace {

using desktop::RecordedEvent;
using desktop::RecordedOperation;
using desktop::WindowState;

const desktop::Monitor kFullHd{0, 0, 1920, 1080, 1.0};

class NotificationPopup : public test::HeadlessShellTest {
 protected:
  // Window creation succeeds unless a case sets a failure message.
  NotificationPopup() { app->headless->fail_window_creation(std::nullopt); }

  // The popup as the start-up made it, on a Full HD monitor.
  void add_popup() {
    // The popup already exists and knows its monitor, so a notice can place it.
    WindowState popup;
    popup.monitor = kFullHd;
    app->headless->add_window("notify", popup);
  }
};

TEST_F(NotificationPopup, MainWindowInViewDropsTheNotice) {
  app->headless->add_window("main", test::window_state(true));
  add_popup();
  // Main is visible and not minimised: only these two questions are asked, the popup is not
  // touched and no event goes out.
  show_notification(app, build_notice("info", "t", "b"));
  const std::vector<RecordedOperation> expected = {{"main", "is_visible"},
                                                   {"main", "is_minimized"}};
  EXPECT_EQ(operations(), expected);
  EXPECT_TRUE(events().empty());
}

TEST_F(NotificationPopup, HiddenMainWindowShowsThePopupPlacedAndOnTop) {
  app->headless->add_window("main", test::window_state(false));
  add_popup();
  show_notification(app, build_notice("info", "Titre", "Texte"));
  // is_minimized is not asked once is_visible answers false. The popup asks for its monitor, is
  // moved, then shown and kept on top, in that order; on the 1920×1080 monitor, 1518,844 puts its
  // top-left corner toward the bottom-right.
  const std::vector<RecordedOperation> expected = {{"main", "is_visible"},
                                                   {"notify", "current_monitor"},
                                                   {"notify", "set_position(1518,844)"},
                                                   {"notify", "show"},
                                                   {"notify", "set_always_on_top(true)"}};
  EXPECT_EQ(operations(), expected);
  // The payload carries all five fields, empty action ones included.
  const std::vector<RecordedEvent> sent = {
      {"notify_show",
       R"({"kind":"info","title":"Titre","body":"Texte","action":"","action_label":""})"}};
  EXPECT_EQ(events(), sent);
}

TEST_F(NotificationPopup, MinimisedMainWindowCountsAsHidden) {
  // Visible but minimised: the notice still reaches the popup.
  app->headless->add_window("main", test::window_state(true, true));
  add_popup();
  show_notification(app, build_notice("info", "t", "b"));
  EXPECT_EQ(events().size(), 1u);
}

TEST_F(NotificationPopup, AMainWindowThatCannotBeAskedCountsAsInView) {
  WindowState failing = test::window_state(false);
  // Every query on main fails; a failed query counts as in view, so nothing is sent.
  failing.queries_fail = true;
  app->headless->add_window("main", failing);
  add_popup();
  show_notification(app, build_notice("info", "t", "b"));
  EXPECT_TRUE(events().empty());
}

TEST_F(NotificationPopup, WithoutMainWindowThePopupIsCreatedAndShown) {
  // With neither window present, the popup is created first.
  show_notification(app, build_notice("usb", "Périphérique USB détecté", "E:"));
  const auto created = app->created_windows();
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].label, "notify");
  EXPECT_EQ(created[0].page, "index.html#notify");
  EXPECT_EQ(created[0].title, "TALVO");
  EXPECT_EQ(created[0].width, 384);
  EXPECT_EQ(created[0].height, 184);
  // Created hidden and unfocused; the show request that follows makes it visible.
  EXPECT_FALSE(created[0].visible);
  EXPECT_FALSE(created[0].resizable);
  EXPECT_FALSE(created[0].decorations);
  EXPECT_FALSE(created[0].shadow);
  EXPECT_TRUE(created[0].always_on_top);
  EXPECT_TRUE(created[0].skip_taskbar);
  EXPECT_TRUE(created[0].transparent);
  EXPECT_FALSE(created[0].focused);
  // The new popup does not know its monitor: it keeps its place.
  const std::vector<RecordedOperation> expected = {{"notify", "create"},
                                                   {"notify", "current_monitor"},
                                                   {"notify", "show"},
                                                   {"notify", "set_always_on_top(true)"}};
  EXPECT_EQ(operations(), expected);
  EXPECT_EQ(events().size(), 1u);
}

TEST_F(NotificationPopup, APopupThatCannotBeCreatedDropsTheNotice) {
  // While creation fails the notice is dropped and nothing is kept; the next notice tries creation
  // again and gets through.
  app->headless->fail_window_creation("pas d’affichage");
  show_notification(app, build_notice("info", "t", "b"));
  EXPECT_TRUE(events().empty());
  app->headless->fail_window_creation(std::nullopt);
  show_notification(app, build_notice("info", "t", "b"));  // tried again
  EXPECT_EQ(events().size(), 1u);
}

TEST_F(NotificationPopup, EnsureReusesTheExistingPopup) {
  add_popup();
  // An existing notify window is returned as it is and none is created.
  const auto popup = ensure_notify_window(app);
  ASSERT_TRUE(popup);
  EXPECT_EQ(*popup, app->window("notify"));
  EXPECT_TRUE(app->created_windows().empty());
}

// The payload both events must carry: the open action and its label travel with the threat.
const std::string kThreatNotice =
    R"({"kind":"threat","title":"⚠️ Menace bloquée","body":"/home/u/x.exe",)"
    R"("action":"open","action_label":"Ouvrir"})";

TEST_F(NotificationPopup, ThreatNoticeCarriesTheOpenButtonToThePopupAndThePages) {
  // A blocked threat reaches the pages as threat_notice first, then the popup as notify_show, with
  // the same payload.
  popup_notice_sink(app)(blocked_threat_notice("⚠️ Menace bloquée", "/home/u/x.exe"));
  const std::vector<RecordedEvent> sent = {{"threat_notice", kThreatNotice},
                                           {"notify_show", kThreatNotice}};
  EXPECT_EQ(events(), sent);
}

// The user looks at the main window: no popup, but its page hears of it.
TEST_F(NotificationPopup, ThreatNoticeWhileTheMainWindowIsInViewReachesThePagesOnly) {
  app->headless->add_window("main", test::window_state(true));
  // With main in view only the pages hear of it, and no popup window is created.
  popup_notice_sink(app)(blocked_threat_notice("⚠️ Menace bloquée", "/home/u/x.exe"));
  const std::vector<RecordedEvent> sent = {{"threat_notice", kThreatNotice}};
  EXPECT_EQ(events(), sent);
  EXPECT_FALSE(app->window("notify"));
}

// A drive's or a scan's threats reach the popup alone: only blocked threats
// go to the pages.
TEST_F(NotificationPopup, OtherNoticesReachThePopupOnly) {
  // A threat-kind notice with an open action, not made by blocked_threat_notice, gives notify_show
  // alone.
  popup_notice_sink(app)(
      set_notice_action(build_notice("threat", "⚠️ Menaces sur le périphérique",
                                     "E: : 1 menace mise en "
                                     "quarantaine."),
                        "open", "Ouvrir"));
  const auto sent = events();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].event, "notify_show");
}

TEST_F(NotificationPopup, InfoNoticeGoesThroughTheCallingWindowsApplication) {
  app->headless->add_window("main", test::window_state(false));
  // notify_info reaches the application through the window passed in; main is hidden, so the
  // notice is sent.
  notify_info(app->window("main"), "Titre", "Texte");
  const auto sent = events();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].payload,
            R"({"kind":"info","title":"Titre","body":"Texte","action":"","action_label":""})");
}

struct StartupNoticeCase {
  std::string name;
  RunningProtection running;
  std::string payload;
};

void PrintTo(const StartupNoticeCase& c, std::ostream* out) {
  *out << c.name;
}

class StartupNotice : public NotificationPopup,
                      public testing::WithParamInterface<StartupNoticeCase> {};

// The notice says what runs when it is shown, nothing more.
TEST_P(StartupNotice, SaysWhatIsRunning) {
  // The getter is read when the notice is shown; a zero delay shows it before events are read.
  announce_protection(
      app, [] { return GetParam().running; }, std::chrono::milliseconds(0));
  const auto sent = events();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].payload, GetParam().payload);
}

// Real-time protection decides kind and title, ok with Vous êtes protégé when it runs and info
// otherwise, while the body names what runs.
INSTANTIATE_TEST_SUITE_P(
    Table, StartupNotice,
    testing::Values(
        StartupNoticeCase{"Both",
                          {true, true},
                          R"({"kind":"ok","title":"Vous êtes protégé","body":"TALVO Antivirus )"
                          R"(est actif : protection en temps réel et surveillance USB en )"
                          R"(cours.","action":"","action_label":""})"},
        StartupNoticeCase{"RealtimeOnly",
                          {true, false},
                          R"({"kind":"ok","title":"Vous êtes protégé","body":"TALVO Antivirus )"
                          R"(est actif : protection en temps réel en cours.","action":"",)"
                          R"("action_label":""})"},
        StartupNoticeCase{"DrivesOnly",
                          {false, true},
                          R"({"kind":"info","title":"TALVO Antivirus est actif","body":)"
                          R"("Surveillance USB en cours ; la protection en temps réel est )"
                          R"(inactive.","action":"","action_label":""})"},
        StartupNoticeCase{"Nothing",
                          {false, false},
                          R"({"kind":"info","title":"TALVO Antivirus est actif","body":"La )"
                          R"(protection en temps réel est inactive : lancez vos analyses )"
                          R"(depuis la fenêtre principale.","action":"","action_label":""})"}),
    test::CaseName());

struct ActionCase {
  std::string name;
  std::string action;
  std::vector<RecordedEvent> events;
};

void PrintTo(const ActionCase& c, std::ostream* out) {
  *out << c.name;
}

class NotifyAction : public NotificationPopup, public testing::WithParamInterface<ActionCase> {};

TEST_P(NotifyAction, HidesThePopupShowsMainAndEmitsItsViewChange) {
  app->headless->add_window("main", test::window_state(false));
  add_popup();
  // Each action hides the popup, shows main the usual way, and only then sends its tray action.
  handle_notify_action(app, GetParam().action);
  const std::vector<RecordedOperation> expected = {
      {"notify", "hide"}, {"main", "show"}, {"main", "unminimize"}, {"main", "set_focus"}};
  EXPECT_EQ(operations(), expected);
  std::vector<RecordedEvent> sent = {{"win_vis", "true"}};
  sent.insert(sent.end(), GetParam().events.begin(), GetParam().events.end());
  EXPECT_EQ(events(), sent);
}

// scan becomes scan_quick, download open_updates and open open_quarantine, while optimize keeps
// its name; an empty action, or Scan with a capital, still hides and shows but sends no
// tray_action.
INSTANTIATE_TEST_SUITE_P(
    Actions, NotifyAction,
    testing::Values(ActionCase{"Scan", "scan", {{"tray_action", "\"scan_quick\""}}},
                    ActionCase{"Optimize", "optimize", {{"tray_action", "\"optimize\""}}},
                    ActionCase{"Download", "download", {{"tray_action", "\"open_updates\""}}},
                    ActionCase{"Open", "open", {{"tray_action", "\"open_quarantine\""}}},
                    ActionCase{"Empty", "", {}}, ActionCase{"Unknown", "Scan", {}}),
    test::CaseName());

TEST_F(NotificationPopup, ActionWithoutMainWindowOnlyHidesThePopup) {
  add_popup();
  // Without main only the popup is hidden; no event goes out, not even the tray action.
  handle_notify_action(app, "scan");
  const std::vector<RecordedOperation> expected = {{"notify", "hide"}};
  EXPECT_EQ(operations(), expected);
  EXPECT_TRUE(events().empty());
}

TEST(NotifyCommands, AreAnsweredNullAndReachThePopup) {
  auto app = desktop::HeadlessApplication::create();
  app->add_window("main", test::window_state(false));
  WindowState popup;
  popup.monitor = kFullHd;
  app->add_window("notify", popup);
  // Page calls go through dispatch_command, as in the running program.
  app->set_call_handler([](desktop::PageCall& call) { return dispatch_command(call); });

  // Sent from main, which is hidden: answered null, and the notice reaches the popup.
  auto shown = app->invoke("notify_if_hidden", Json{{"title", "Titre"}, {"body", "Texte"}}, "main");
  EXPECT_EQ(test::wait_for_result(shown), (desktop::CallAnswer{true, "null"}));
  auto acted = app->invoke("notify_action", Json{{"action", "scan"}}, "notify");
  EXPECT_EQ(test::wait_for_result(acted), (desktop::CallAnswer{true, "null"}));
  // Without an action field the call fails and adds no event.
  auto unreadable = app->invoke("notify_action", Json::object(), "notify");
  EXPECT_FALSE(test::wait_for_result(unreadable).success);

  app->settle();
  // After settle, the events hold the popup shown, then main shown by the action, then its tray
  // action.
  const std::vector<RecordedEvent> expected = {
      {"notify_show",
       R"({"kind":"info","title":"Titre","body":"Texte","action":"","action_label":""})"},
      {"win_vis", "true"},
      {"tray_action", "\"scan_quick\""}};
  EXPECT_EQ(app->events(), expected);
  // The action left the popup hidden and main visible.
  EXPECT_FALSE(app->state("notify")->visible);
  EXPECT_TRUE(app->state("main")->visible);
}

}  // namespace
}  // namespace talvo
