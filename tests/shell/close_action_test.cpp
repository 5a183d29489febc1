// Closing the main window: hidden in the tray while `minimize_to_tray` is on
// and a panel draws the icon; otherwise the program ends, once a running scan
// has been cancelled and has recorded what it found.

#include <gtest/gtest.h>

#include "desktop/headless_application.h"
#include "engine/running_scans.h"
#include "engine/scan_generation.h"
#include "kit/environment.h"
#include "kit/eventually.h"
#include "kit/temp_folder.h"
#include "logs/startup_log.h"
#include "shell/main_window.h"
#include "store/settings.h"

namespace talvo {
namespace {

using desktop::RecordedEvent;
using namespace std::chrono_literals;

// Each test starts with visible "main" and "notify" windows in a headless application. Settings
// and the startup log live below a temporary LOCALAPPDATA, which is set before `app` is created
// because members initialise in declaration order.
class MainWindowClose : public testing::Test {
 protected:
  MainWindowClose() {
    desktop::WindowState shown;
    shown.visible = true;
    app->add_window("main", shown);
    app->add_window("notify", shown);
  }

  void minimize_to_tray(bool on) {
    Settings settings = settings_get();
    settings.minimize_to_tray = on;
    ASSERT_TRUE(settings_save(settings));
  }

  // Sends a close request to the labelled window and returns the event, so a test can read
  // prevent_close. `scan_wait` bounds how long a running scan is waited for.
  desktop::WindowEvent close(std::string_view label, std::chrono::milliseconds scan_wait = 60s) {
    desktop::WindowEvent event{desktop::WindowEvent::Kind::close_requested};
    on_close_requested(app->window(label), event, scan_wait);
    return event;
  }

  std::vector<RecordedEvent> events() {
    // Settles the application first so events it has queued are recorded before they are read.
    app->settle();
    return app->events();
  }

  test::TempFolder root_;
  test::ScopedEnvironment local_{"LOCALAPPDATA", root_.path().string()};
  std::shared_ptr<desktop::HeadlessApplication> app = desktop::HeadlessApplication::create();
};

// With the setting on and the tray shown, the close is prevented and the window is hidden. A
// single win_vis false event is emitted and the program does not end.
TEST_F(MainWindowClose, HidesInTheTrayWhileAPanelDrawsIt) {
  minimize_to_tray(true);
  app->set_tray_shown(true);
  EXPECT_TRUE(close("main").prevent_close);
  EXPECT_FALSE(app->state("main")->visible);
  EXPECT_EQ(events(), (std::vector<RecordedEvent>{{"win_vis", "false"}}));
  EXPECT_TRUE(app->exit_codes().empty());
}

struct QuitCase {
  bool minimize_to_tray;
  bool tray_shown;
};

class MainWindowQuit : public MainWindowClose, public testing::WithParamInterface<QuitCase> {};

// The window is hidden and scan_generation is bumped to cancel the scan. A cancelled scan_done is
// emitted, but no exit code appears while the RunningScan is alive. Destroying it lets the program
// end with code 0.
TEST_P(MainWindowQuit, EndsTheProgramAfterTheRunningScanHasStopped) {
  minimize_to_tray(GetParam().minimize_to_tray);
  app->set_tray_shown(GetParam().tray_shown);
  auto running = std::make_unique<RunningScan>();
  const std::uint64_t generation = scan_generation.load();

  close("main");
  EXPECT_FALSE(app->state("main")->visible);
  EXPECT_GT(scan_generation.load(), generation) << "the scan was not cancelled";
  EXPECT_EQ(events(),
            (std::vector<RecordedEvent>{
                {"win_vis", "false"},
                {"scan_done", R"({"files":0,"threats":0,"cancelled":true,"label":"Analyse"})"},
            }));
  EXPECT_TRUE(app->exit_codes().empty()) << "ended while the scan was still recording";
  running.reset();
  EXPECT_TRUE(test::eventually([&] { return app->exit_codes() == std::vector<int>{0}; }));
}

// Every setting pair except both on, each of which must end the program.
INSTANTIATE_TEST_SUITE_P(Settings, MainWindowQuit,
                         testing::Values(QuitCase{false, true}, QuitCase{false, false},
                                         QuitCase{true, false}));

// A scan that never stops is waited for only 10 ms. The program still ends with code 0 and writes
// the French timeout line to the startup log.
TEST_F(MainWindowClose, AScanThatDoesNotStopInTimeDoesNotKeepTheProgramAlive) {
  minimize_to_tray(false);
  const RunningScan stuck;
  close("main", 10ms);
  EXPECT_TRUE(test::eventually([&] { return app->exit_codes() == std::vector<int>{0}; }));
  EXPECT_NE(test::read_file(startup_log_path()).find("ne s’est pas terminée à temps"),
            std::string::npos);
}

// Closing "notify" is prevented and only that window is hidden, even with the tray setting off.
// "main" stays visible and the program keeps running.
TEST_F(MainWindowClose, ThePopupIsOnlyHiddenWhateverTheSetting) {
  minimize_to_tray(false);
  EXPECT_TRUE(close("notify").prevent_close);
  EXPECT_FALSE(app->state("notify")->visible);
  EXPECT_TRUE(app->state("main")->visible);
  app->settle();
  EXPECT_TRUE(app->exit_codes().empty());
}

}  // namespace
}  // namespace talvo
