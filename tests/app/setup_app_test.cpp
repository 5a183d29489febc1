#include "app/setup_app.h"

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "kit/environment.h"
#include "kit/eventually.h"
#include "kit/headless_shell_fixture.h"
#include "kit/temp_folder.h"
#include "logs/startup_log.h"
#include "realtime/realtime_protection.h"
#include "shell/pending_scan.h"
#include "shell/scan_argument.h"

namespace talvo {
namespace {

// This home has none of the folders that real-time protection watches, and
// the start says so first.
constexpr std::string_view kNoWatchedFolder =
    "La protection en temps réel n’a pas pu être activée : aucun des dossiers qu’elle surveille "
    "n’existe";

using desktop::RecordedEvent;

class SetupApp : public test::HeadlessShellTest {
 protected:
  SetupApp() {
    (void)take_pending_scan_path();
    std::filesystem::create_directories(root_.path() / "home");
    app->headless->add_window("main", test::window_state(false));
  }

  ~SetupApp() override { stop_realtime(); }

  // The notice comes from a thread of its own.
  std::vector<RecordedEvent> events_once(std::size_t count) {
    (void)test::eventually([&] {
      app->headless->settle();
      return app->headless->events().size() >= count;
    });
    return app->headless->events();
  }

  // Real-time protection watches the folders of this home, never the user's.
  test::ScopedEnvironment home_{"HOME", (root_.path() / "home").string()};
  test::ScopedEnvironment config_{"XDG_CONFIG_HOME", (root_.path() / "config").string()};
  // The start clears old copies beside the hosts file: never beside the real one.
  test::ScopedEnvironment hosts_{"TALVO_HOSTS_FILE", (root_.path() / "hosts").string()};
  SetupOptions options_{std::chrono::milliseconds(0),
                        std::chrono::milliseconds(0),
                        false,
                        false,
                        false,
                        false,
                        false};
};

TEST_F(SetupApp, MinimizedStartKeepsMainHiddenAndAnnouncesProtection) {
  setup_app(app, {"talvo", "--minimized", "--scan", "D:\\x"}, options_);
  EXPECT_EQ(take_pending_scan_path(), "D:\\x");
  EXPECT_FALSE(app->headless->state("main")->visible);
  EXPECT_TRUE(app->tray());
  const std::vector<std::string> messages = log_messages();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_TRUE(messages[0].starts_with(kNoWatchedFolder)) << messages[0];
  EXPECT_EQ(messages[1], "tray: ok");
  EXPECT_EQ(messages[2], "setup: terminé — protection en temps réel inactive");

  const std::vector<RecordedEvent> sent = events_once(1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].event, "notify_show");
  // Nothing watches the user's folders yet: the notice does not claim it.
  EXPECT_EQ(sent[0].payload.find("Vous êtes protégé"), std::string::npos);
  // The drive watcher may have started before the notice or not: either
  // text says real-time protection is off.
  EXPECT_NE(sent[0].payload.find("protection en temps réel est inactive"), std::string::npos)
      << sent[0].payload;
  EXPECT_TRUE(app->headless->state("notify")->visible);
}

TEST_F(SetupApp, WatchedUserFoldersAreAnnouncedAsProtection) {
  std::filesystem::create_directories(root_.path() / "home" / "Documents");
  // The notice is written after its delay, once the later start-up steps
  // (real-time protection among them) have run.
  SetupOptions options = options_;
  options.announce_delay = std::chrono::seconds(2);
  setup_app(app, {"talvo", "--minimized"}, options);
  EXPECT_TRUE(realtime_status_snapshot().active);
  EXPECT_EQ(log_messages().back(), "setup: terminé — protection active");
  const std::vector<RecordedEvent> sent = events_once(1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_NE(sent[0].payload.find("Vous êtes protégé"), std::string::npos);
}

// The popup and its page come with the first notice, not before.
TEST_F(SetupApp, NormalStartShowsTheMainWindowAndMakesNoPopup) {
  setup_app(app, {"talvo"}, options_);
  EXPECT_TRUE(app->headless->state("main")->visible);
  EXPECT_FALSE(app->window("notify"));
  EXPECT_EQ(take_pending_scan_path(), std::nullopt);
  app->headless->settle();
  const std::vector<RecordedEvent> expected = {{"win_vis", "true"}};
  EXPECT_EQ(app->headless->events(), expected);
}

TEST_F(SetupApp, AFailedTrayIsLoggedAndRetried) {
  app->fail_tray_builds(1);
  setup_app(app, {"talvo"}, options_);
  ASSERT_TRUE(test::eventually([&] { return app->tray_attempts() >= 2; }));
  ASSERT_TRUE(test::eventually([&] { return log_messages().size() >= 4; }))
      << log_messages().size();
  // The retry thread and the rest of the setup run side by side.
  std::vector<std::string> messages = log_messages();
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_TRUE(messages[0].starts_with(kNoWatchedFolder)) << messages[0];
  EXPECT_EQ(messages[1],
            "tray: échec initial (pas de zone de notification) — nouvelles tentatives");
  std::sort(messages.begin() + 2, messages.end());
  EXPECT_EQ(messages[2], "setup: terminé — protection en temps réel inactive");
  EXPECT_EQ(messages[3], "tray: ok (tentative 1)");
}

TEST_F(SetupApp, APopupThatCannotBeCreatedDoesNotStopTheStart) {
  app->headless->fail_window_creation("pas d’affichage");
  setup_app(app, {"talvo"}, options_);
  EXPECT_FALSE(app->window("notify"));
  EXPECT_EQ(log_messages().back(), "setup: terminé — protection en temps réel inactive");
}

}  // namespace
}  // namespace talvo
