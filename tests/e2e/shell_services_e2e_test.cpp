// The real program under Xvfb in a home of its own, with the session's
// services as a user meets them: the first start puts the program in the
// session's autostart and in Nautilus's scripts; the script, run on a folder
// holding a test-signature file, hands that folder to the running program,
// which quarantines the threat; the tray's update check shows the newer
// version the update service answers; and autostart switched off reads off
// after the program starts again.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "e2e/program_suite.h"
#include "kit/sample_text.h"
#include "kit/update_server.h"
#include "platform/run/process_runner.h"
#include "platform/xdg/xdg_autostart.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::eventually;

constexpr const char* kOutdatedAnswer =
    R"({"latest_version":"9.9.9","current_is_outdated":true,"release_notes":"",)"
    R"("mandatory":false})";

fs::path autostart_folder(const fs::path& root) {
  return root / "home" / ".config" / "autostart";
}

fs::path nautilus_script(const fs::path& root) {
  return root / "home/.local/share/nautilus/scripts/Analyser avec TALVO Antivirus";
}

// Outside the home, so that no folder watcher takes the file first; a name
// with blanks and quotes, which must reach the program whole.
fs::path folder_to_scan(const fs::path& root) {
  return root / "à analyser \"l'été\"";
}

class ShellServicesInTheProgram : public test::ProgramSuite {
 protected:
  static test::SessionOptions options() {
    return {.environment = {{"TALVO_API_BASE", server->base_address()}}};
  }

  static void SetUpTestSuite() {
    server = new test::UpdateServer({.body = kOutdatedAnswer});
    start_program(options());
  }

  static void TearDownTestSuite() {
    ProgramSuite::TearDownTestSuite();
    delete server;
    server = nullptr;
  }

  static bool click(const std::string& selector) { return session->click(selector); }

  static inline test::UpdateServer* server = nullptr;
};

TEST_F(ShellServicesInTheProgram, TheFirstStartPutsTheProgramInTheSessionsAutostart) {
  const fs::path folder = autostart_folder(session->root());
  ASSERT_TRUE(eventually([&] { return fs::exists(folder / "talvo.desktop"); }))
      << session->startup_log();
  EXPECT_EQ(platform::read_autostart_entry(folder, TALVO_PROGRAM_PATH),
            platform::AutostartState::current)
      << test::read_text_if_any(folder / "talvo.desktop");
  EXPECT_TRUE(fs::exists(session->data_folder() / ".autostart_init"));
  EXPECT_EQ(session->command("get_autostart"), "ok:true");
}

TEST_F(ShellServicesInTheProgram, TheNautilusScriptHandsItsFolderToTheRunningProgram) {
  const fs::path script = nautilus_script(session->root());
  ASSERT_TRUE(eventually([&] { return fs::exists(script); }));
  const fs::path folder = folder_to_scan(session->root());
  fs::create_directories(folder);
  const fs::path file = folder / "piece-jointe.com";
  std::ofstream(file, std::ios::binary) << test::eicar_text();
  session->record_events();

  // As Nautilus runs it: the chosen folder as its argument.
  const auto ran = platform::run_process(script.string(), {folder.string()}, test::patience());
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_EQ(ran->exit_code, 0) << ran->standard_error;

  ASSERT_TRUE(eventually([&] {
    return session->recorded_events().find(
               json({{"event", "scan_target"}, {"payload", folder.string()}}).dump()) !=
           std::string::npos;
  })) << session->recorded_events();
  ASSERT_TRUE(eventually([&] { return !fs::exists(file); })) << "the threat is still in place";
  ASSERT_TRUE(eventually([&] {
    const json entries = session->answer("get_quarantine").value("entries", json::array());
    return std::any_of(entries.begin(), entries.end(), [&](const json& entry) {
      return entry.value("original_path", "") == file.string();
    });
  })) << session->command("get_quarantine");
  EXPECT_TRUE(session->web().save_screenshot(TALVO_ARTEFACT_FOLDER "/e2e-nautilus-scan.png"));
}

TEST_F(ShellServicesInTheProgram, TheTraysUpdateCheckShowsTheNewerVersion) {
  ASSERT_TRUE(eventually([] { return !session->tray_host().registered_items().empty(); }));
  const std::string item = session->tray_host().registered_items().front();
  std::optional<int> updates;
  ASSERT_TRUE(eventually([&] {
    const auto rows = session->tray_host().menu(item, "/MenuBar");
    if (!rows) return false;
    for (const test::MenuRow& row : *rows) {
      if (row.label == "Rechercher une mise à jour") updates = row.id;
    }
    return updates.has_value();
  }));
  // The banner goes 6 s after the answer: held until the test has seen it.
  const test::HeldPageLifetimes lifetimes(*session);
  ASSERT_TRUE(lifetimes.holding());
  const auto clicked =
      session->tray_host().call(item, "/MenuBar", "com.canonical.dbusmenu", "Event",
                                fmt::format("({}, 'clicked', <0>, uint32 0)", *updates));
  ASSERT_TRUE(clicked) << clicked.error();

  EXPECT_TRUE(eventually([] { return session->shows("⬆️ Mise à jour 9.9.9 disponible."); }))
      << session->page_text();
  const auto requests = server->request_lines();
  EXPECT_NE(std::find(requests.begin(), requests.end(),
                      "GET /api/v1/updates/latest?current=1.0.7 HTTP/1.1"),
            requests.end())
      << fmt::format("{}", fmt::join(requests, "\n"));
  EXPECT_TRUE(session->web().save_screenshot(TALVO_ARTEFACT_FOLDER "/e2e-update-banner.png"));
}

// Runs last: it starts the program again.
TEST_F(ShellServicesInTheProgram, AutostartSwitchedOffReadsOffAfterTheNextStart) {
  ASSERT_EQ(session->command("set_autostart", {{"enable", false}}), "ok:false");
  EXPECT_FALSE(fs::exists(autostart_folder(session->root()) / "talvo.desktop"));

  // Started as from the menu, its window shown, so that its pages lay out.
  test::SessionOptions shown = options();
  shown.arguments.clear();
  const auto restarted = session->restart(shown);
  ASSERT_TRUE(restarted) << restarted.error();
  session->show_main();
  ASSERT_TRUE(session->open_page("Paramètres"));
  const std::string autostart_switch =
      R"(document.querySelector('button[role="switch"][aria-label="Démarrer avec la session"]'))";
  EXPECT_TRUE(eventually([&] {
    const auto state = session->web().execute(
        "const s = " + autostart_switch +
        "; return s && !s.disabled ? s.getAttribute('aria-checked') : null;");
    return state && *state == json("false");
  })) << session->page_text();
  EXPECT_FALSE(fs::exists(autostart_folder(session->root()) / "talvo.desktop"));
  // The settings page's own update check finds the newer version too.
  EXPECT_TRUE(eventually([] { return session->shows("Nouvelle version 9.9.9 disponible"); }))
      << session->page_text();
  EXPECT_TRUE(session->web().save_screenshot(TALVO_ARTEFACT_FOLDER "/e2e-autostart-off.png"));
}

}  // namespace
}  // namespace talvo
