// The real program under Xvfb, driven through WebKitWebDriver: a minimised
// start with its tray, log and start-up notice, page calls and their refusals,
// a left click on the tray icon, and a second start that hands its scan path
// to the first.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>

#include <gtest/gtest.h>

#include "e2e/program_suite.h"
#include "platform/run/process_runner.h"

namespace talvo {
namespace {

using nlohmann::json;
using test::eventually;

class ProgramUnderXvfb : public test::ProgramSuite {
 protected:
  static void SetUpTestSuite() { start_program({.prepare = install_standin_browser}); }

  static std::string startup_log() { return session->startup_log(); }
  static std::string call(const json& message) { return session->call(message); }
  static void record_events() { session->record_events(); }
  static std::string recorded_events() { return session->recorded_events(); }
  static std::string page_text() { return session->page_text(); }

  // The session's handler of https addresses: it writes each address it is
  // given to `opened` in the session's root, so the test sees what the
  // program handed to the opener.
  static void install_standin_browser(const std::filesystem::path& root) {
    const std::filesystem::path browser = root / "standin-browser";
    std::ofstream(browser) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$(dirname \"$0\")/opened\"\n";
    std::filesystem::permissions(browser, std::filesystem::perms::owner_all);
    const std::filesystem::path data = root / "home" / ".local" / "share" / "applications";
    std::filesystem::create_directories(data);
    std::ofstream(data / "talvo-standin-browser.desktop")
        << "[Desktop Entry]\nType=Application\nName=Navigateur\nExec=" << browser.native()
        << " %u\nMimeType=x-scheme-handler/https;\n";
    const std::filesystem::path config = root / "home" / ".config";
    std::filesystem::create_directories(config);
    std::ofstream(config / "mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/https=talvo-standin-browser.desktop\n";
  }
  static std::string opened_addresses() { return test::read_file(session->root() / "opened"); }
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
  EXPECT_EQ(session->web().current_url(), "talvo://localhost/index.html");
  EXPECT_EQ(call({{"cmd", "window_visible"}, {"args", json::object()}}), "ok:false");
}

// The popup comes with the start-up notice. That notice hides itself after
// 8 s, which a busy run may take to look, so the popup is then shown a notice
// of the test's own.
TEST_F(ProgramUnderXvfb, PopupComesWithTheStartUpNoticeAndShowsNotices) {
  ASSERT_TRUE(session->show_popup());
  EXPECT_EQ(session->web().current_url(), "talvo://localhost/index.html#notify");
  ASSERT_EQ(session->web().execute(test::kNoteEachNotice), json(true));
  session->show_main();
  EXPECT_EQ(session->command("notify_if_hidden", {{"title", "Repère"}, {"body", "notice du test"}}),
            "ok:null");
  session->show_popup();
  ASSERT_TRUE(session->popup_noted("Repère")) << session->popup_notices();
  session->web().save_screenshot(TALVO_ARTEFACT_FOLDER "/e2e-popup.png");
  session->show_main();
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
  // A script that tries to leave the private origin stays where it is. A
  // link clicked after it goes to the opener: once the opener has it, the
  // script's navigation was decided (or given up for the link's) long before.
  (void)session->web().execute("window.location.href = 'https://example.invalid/'; return 0;");
  (void)session->web().execute(
      "const link = document.createElement('a');"
      "link.href = 'https://example.invalid/lien';"
      "document.body.appendChild(link); link.click(); link.remove(); return 0;");
  ASSERT_TRUE(eventually([] {
    return opened_addresses().find("https://example.invalid/lien\n") != std::string::npos;
  })) << opened_addresses();
  EXPECT_EQ(session->web().current_url(), "talvo://localhost/index.html");
  EXPECT_EQ(opened_addresses(), "https://example.invalid/lien\n");
}

// The page's bridge sends raw bytes as a list of byte values.
TEST_F(ProgramUnderXvfb, RawBytesArgumentsAreRefusedWithTheBytesPayloadText) {
  EXPECT_EQ(call({{"cmd", "scan_path"}, {"bytes", {123, 125}}}),
            "failed:invalid args `path` for command `scan_path`: command scan_path expected a "
            "value for key path but the IPC call used a bytes payload");
}

// Runs while the main window is still hidden: the tests above leave it so.
TEST_F(ProgramUnderXvfb, LeftClickOnTheTrayIconShowsTheMainWindow) {
  ASSERT_TRUE(eventually([] { return !session->tray_host().registered_items().empty(); }));
  const std::string item = session->tray_host().registered_items().front();
  EXPECT_TRUE(std::regex_match(item, std::regex(R"(org\.kde\.StatusNotifierItem-\d+-\d+)")))
      << item;
  EXPECT_EQ(session->tray_host().item_property(item, "ItemIsMenu"), "false");
  ASSERT_EQ(call({{"cmd", "window_visible"}, {"args", json::object()}}), "ok:false");
  record_events();

  const auto clicked = session->tray_host().call(
      item, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate", "(0, 0)");
  ASSERT_TRUE(clicked) << clicked.error();
  ASSERT_TRUE(eventually([] {
    return recorded_events().find(R"({"event":"win_vis","payload":true})") != std::string::npos;
  })) << recorded_events();
  EXPECT_EQ(call({{"cmd", "window_visible"}, {"args", json::object()}}), "ok:true");
}

TEST_F(ProgramUnderXvfb, SecondStartHandsItsScanPathToTheFirst) {
  record_events();
  const auto second =
      platform::run_process(TALVO_PROGRAM_PATH, {"--scan", "/tmp/x"}, test::patience());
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
  // The screenshot waits for the page's first render.
  ASSERT_TRUE(eventually([] { return session->shows("Tableau de bord"); })) << page_text();
  EXPECT_TRUE(session->web().save_screenshot(TALVO_ARTEFACT_FOLDER "/e2e-main-window.png"));
}

}  // namespace
}  // namespace talvo
