// The real program under Xvfb, driven through WebKitWebDriver: a minimised
// start with its tray, log and start-up notice, page calls and their refusals,
// a left click on the tray icon, and a second start that hands its scan path
// to the first.

#include <chrono>
#include <memory>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "e2e/webdriver_client.h"
#include "kit/environment.h"
#include "kit/temp_folder.h"
#include "kit/tray_host.h"
#include "platform/child_process.h"
#include "platform/loopback_port.h"
#include "platform/process_runner.h"

namespace talvo {
namespace {

using nlohmann::json;

constexpr auto kPatience = std::chrono::seconds(60);

// Polls until the condition holds; false when the patience runs out.
template <typename Condition>
bool eventually(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return condition();
}

std::string read_text(const std::filesystem::path& file) {
  std::error_code missing;
  if (!std::filesystem::exists(file, missing)) return {};
  return test::read_file(file);
}

// What one page call answered: "ok:<json text>" or "failed:<text>".
std::string call_script(const json& message) {
  return "const done = arguments[arguments.length - 1];"
         "window.webkit.messageHandlers.talvo.postMessage(" +
         message.dump() +
         ").then((a) => done('ok:' + a),"
         "       (e) => done('failed:' + (e instanceof Error ? e.message : String(e))));";
}

class ProgramUnderXvfb : public testing::Test {
 protected:
  struct Run {
    test::TempFolder root;
    std::unique_ptr<test::ScopedEnvironment> data;
    std::unique_ptr<test::ScopedEnvironment> runtime;
    std::unique_ptr<test::ScopedEnvironment> automation{
        std::make_unique<test::ScopedEnvironment>("TALVO_WEBDRIVER", "1")};
    std::unique_ptr<test::ScopedEnvironment> no_bridge{
        std::make_unique<test::ScopedEnvironment>("NO_AT_BRIDGE", "1")};
    std::unique_ptr<test::TrayHost> tray_host;
    std::optional<platform::ChildProcess> driver;
    std::unique_ptr<test::WebDriver> web;
    std::string main_window;
    std::string popup_window;
  };

  static void SetUpTestSuite() {
    run = new Run();
    std::filesystem::create_directories(run->root / "run");
    std::filesystem::permissions(run->root / "run", std::filesystem::perms::owner_all);
    run->data =
        std::make_unique<test::ScopedEnvironment>("LOCALAPPDATA", (run->root / "data").string());
    run->runtime =
        std::make_unique<test::ScopedEnvironment>("XDG_RUNTIME_DIR", (run->root / "run").string());

    // The panel is there before the program builds its tray.
    auto host = test::TrayHost::start();
    ASSERT_TRUE(host) << host.error();
    run->tray_host = std::move(*host);

    const auto port = platform::free_loopback_port();
    ASSERT_TRUE(port) << port.error();
    auto driver = platform::ChildProcess::start(
        TALVO_WEBDRIVER_PATH, {"--port=" + std::to_string(*port)}, run->root / "driver.log");
    ASSERT_TRUE(driver) << driver.error();
    run->driver.emplace(std::move(*driver));
    run->web = std::make_unique<test::WebDriver>(*port);
    ASSERT_TRUE(eventually([] { return run->web->ready(); }))
        << read_text(run->root / "driver.log");

    const auto session = run->web->start_session(TALVO_PROGRAM_PATH, {"--minimized"});
    ASSERT_TRUE(session) << session.error() << "\n" << read_text(run->root / "driver.log");
    run->main_window = run->web->current_window();
    ASSERT_TRUE(eventually([] { return run->web->window_handles().size() == 2; }));
    for (const std::string& handle : run->web->window_handles()) {
      if (handle != run->main_window) run->popup_window = handle;
    }
  }

  static void TearDownTestSuite() {
    if (run->web) run->web->end_session();  // closing the windows ends the program
    if (run->driver) run->driver->stop();
    delete run;
    run = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(run->web && !run->popup_window.empty()) << "the program did not start";
    run->web->switch_to(run->main_window);
  }

  static std::string startup_log() {
    return read_text(run->root / "data" / "TALVO" / "startup.log");
  }

  static std::string call(const json& message) {
    const auto answer = run->web->execute_async(call_script(message));
    return answer && answer->is_string() ? answer->get<std::string>() : "no answer";
  }

  // Page events from now on, as the page receives them.
  static void record_events() {
    ASSERT_TRUE(run->web->execute(
        "window.__talvoEvents = [];"
        "window.addEventListener('talvo:event', (e) => window.__talvoEvents.push(e.detail));"
        "return 0;"));
  }
  static std::string recorded_events() {
    const auto seen = run->web->execute("return JSON.stringify(window.__talvoEvents);");
    return seen && seen->is_string() ? seen->get<std::string>() : "";
  }

  static std::string page_text() {
    const auto text = run->web->execute("return document.body.innerText;");
    return text && text->is_string() ? text->get<std::string>() : "";
  }

  static inline Run* run = nullptr;
};

TEST_F(ProgramUnderXvfb, MinimisedStartLogsTrayAndSetup) {
  ASSERT_TRUE(eventually([] {
    return startup_log().find("setup: terminé — ") != std::string::npos;
  })) << startup_log();
  const std::string log = startup_log();
  EXPECT_NE(log.find("] lancement, args=[\"--minimized\"]\n"), std::string::npos) << log;
  // The stand-in panel took the icon at the first build.
  EXPECT_NE(log.find("] tray: ok\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("] tray: échec initial ("), std::string::npos) << log;
  EXPECT_LT(log.find("lancement"), log.find("setup: terminé")) << log;
}

TEST_F(ProgramUnderXvfb, MainPageComesFromThePrivateOriginAndStaysHidden) {
  EXPECT_EQ(run->web->current_url(), "talvo://localhost/index.html");
  EXPECT_EQ(call({{"cmd", "window_visible"}, {"args", json::object()}}), "ok:false");
}

TEST_F(ProgramUnderXvfb, PopupShowsTheStartUpNotice) {
  run->web->switch_to(run->popup_window);
  EXPECT_EQ(run->web->current_url(), "talvo://localhost/index.html#notify");
  ASSERT_TRUE(eventually([] {
    const auto state = run->web->execute("return document.visibilityState;");
    return state && *state == "visible" &&
           page_text().find("TALVO Antivirus est actif") != std::string::npos;
  })) << page_text();
  run->web->save_screenshot(TALVO_ARTEFACT_FOLDER "/e2e-popup.png");
  run->web->switch_to(run->main_window);
  // The notice did not bring the main window up.
  EXPECT_EQ(call({{"cmd", "window_visible"}, {"args", json::object()}}), "ok:false");
}

TEST_F(ProgramUnderXvfb, PageCallsAreAnsweredOrRefusedWithPlainText) {
  EXPECT_EQ(call({{"cmd", "nope"}, {"args", json::object()}}), "failed:Command nope not found");
  EXPECT_EQ(call({{"op", "app:version"}, {"args", json::object()}}), "ok:\"1.0.7\"");
  EXPECT_EQ(call({{"op", "window:close"}, {"args", json::object()}}),
            "failed:Opération « window:close » non autorisée pour la fenêtre « main ».");
  EXPECT_EQ(call({{"op", "opener:open_url"}, {"args", {{"url", "file:///etc/passwd"}}}}),
            "failed:Ouverture refusée : « file:///etc/passwd » n’est pas une adresse mailto:, "
            "tel:, http:// ou https://.");
  // A script that tries to leave the private origin stays where it is.
  (void)run->web->execute("window.location.href = 'https://example.invalid/'; return 0;");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(run->web->current_url(), "talvo://localhost/index.html");
}

// The page's bridge sends raw bytes as a list of byte values.
TEST_F(ProgramUnderXvfb, RawBytesArgumentsAreRefusedWithTheBytesPayloadText) {
  EXPECT_EQ(call({{"cmd", "scan_path"}, {"bytes", {123, 125}}}),
            "failed:invalid args `path` for command `scan_path`: command scan_path expected a "
            "value for key path but the IPC call used a bytes payload");
}

// Runs while the main window is still hidden: the tests above leave it so.
TEST_F(ProgramUnderXvfb, LeftClickOnTheTrayIconShowsTheMainWindow) {
  ASSERT_TRUE(eventually([] { return !run->tray_host->registered_items().empty(); }));
  const std::string item = run->tray_host->registered_items().front();
  EXPECT_TRUE(std::regex_match(item, std::regex(R"(org\.kde\.StatusNotifierItem-\d+-\d+)")))
      << item;
  EXPECT_EQ(run->tray_host->item_property(item, "ItemIsMenu"), "false");
  ASSERT_EQ(call({{"cmd", "window_visible"}, {"args", json::object()}}), "ok:false");
  record_events();

  const auto clicked = run->tray_host->call(item, "/StatusNotifierItem",
                                            "org.kde.StatusNotifierItem", "Activate", "(0, 0)");
  ASSERT_TRUE(clicked) << clicked.error();
  ASSERT_TRUE(eventually([] {
    return recorded_events().find(R"({"event":"win_vis","payload":true})") != std::string::npos;
  })) << recorded_events();
  EXPECT_EQ(call({{"cmd", "window_visible"}, {"args", json::object()}}), "ok:true");
}

TEST_F(ProgramUnderXvfb, SecondStartHandsItsScanPathToTheFirst) {
  record_events();
  const auto second =
      platform::run_process(TALVO_PROGRAM_PATH, {"--scan", "/tmp/x"}, std::chrono::seconds(60));
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(second->exit_code, 0) << second->standard_error;

  ASSERT_TRUE(eventually([] {
    return recorded_events().find(R"({"event":"scan_target","payload":"/tmp/x"})") !=
           std::string::npos;
  })) << recorded_events();
  EXPECT_NE(recorded_events().find(R"({"event":"win_vis","payload":true})"), std::string::npos)
      << recorded_events();
  EXPECT_EQ(call({{"cmd", "window_visible"}, {"args", json::object()}}), "ok:true");
  EXPECT_NE(startup_log().find("] lancement, args=[\"--scan\", \"/tmp/x\"]\n"), std::string::npos)
      << startup_log();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // let the page draw
  EXPECT_TRUE(run->web->save_screenshot(TALVO_ARTEFACT_FOLDER "/e2e-main-window.png"));
}

}  // namespace
}  // namespace talvo
