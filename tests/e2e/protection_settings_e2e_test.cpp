// The protection and settings pages in the real program under Xvfb: an
// exclusion added on the settings page keeps a scan out of that folder, a
// scan handed over by a second start keeps a settings edit not saved yet, and
// the web protection switch of the protection page rewrites the hosts file.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "e2e/program_suite.h"
#include "kit/sample_text.h"
#include "platform/run/process_runner.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::eventually;

constexpr std::string_view kBlockStart = "# >>> TALVO-WEB-PROTECTION >>>";

class ProtectionSettingsPages : public test::ProgramSuite {
 protected:
  static void SetUpTestSuite() {
    start_program({.arguments = {}});  // the window shows, for the screenshots
  }

  static void open_page(const std::string& label, const std::string& page_class) {
    ASSERT_TRUE(session->open_page(label)) << session->page_text();
    ASSERT_TRUE(eventually([&] {
      return run("return String(document.querySelector('." + page_class + "') !== null);") ==
             "true";
    })) << session->page_text();
  }
};

TEST_F(ProtectionSettingsPages, ExclusionAddedOnTheSettingsPageKeepsTheFolderOutOfScans) {
  const fs::path folder = session->home() / "Jeux exclus";
  fs::create_directories(folder);
  open_page("Paramètres", "settings-page");

  const std::string type_and_add =
      "const field = document.querySelector('.exclusion-field');"
      "field.value = " +
      json(folder.string()).dump() +
      ";"
      "field.dispatchEvent(new Event('input', { bubbles: true }));"
      "document.querySelector('.green-button').click(); return 'ok';";
  ASSERT_EQ(run(type_and_add), "ok");
  const std::string saved = "✓ Exclusion enregistrée : " + folder.string();
  ASSERT_TRUE(eventually([&] { return session->page_text().find(saved) != std::string::npos; }))
      << session->page_text();
  EXPECT_EQ(run("return document.querySelector('.exclusion-path').innerText;"), folder.string());
  EXPECT_TRUE(session->web().save_screenshot(TALVO_ARTEFACT_FOLDER "/e2e-settings.png"));

  // A scan of an excluded folder reads nothing in it: the threat stays where it is.
  const fs::path threat = folder / "jeu.com";
  std::ofstream(threat, std::ios::binary) << test::eicar_text();
  const std::string answer = session->command("scan_path", {{"path", folder.string()}});
  ASSERT_TRUE(answer.starts_with("ok:")) << answer;
  const json summary = json::parse(answer.substr(3));
  EXPECT_EQ(summary.value("files_scanned", -1), 0) << answer;
  EXPECT_EQ(summary.value("threats_found", -1), 0) << answer;
  EXPECT_TRUE(fs::exists(threat));
}

// The second start moves the window to the scanner page; the edit comes back
// with the settings page, still not saved.
TEST_F(ProtectionSettingsPages, AScanHandedOverKeepsAnUnsavedSettingsEdit) {
  const fs::path folder = session->home() / "Notes à analyser";
  fs::create_directories(folder);
  std::ofstream(folder / "note.txt") << "rien";
  open_page("Paramètres", "settings-page");
  const std::string notifications =
      "document.querySelector('.toggle-switch[aria-label=\"Afficher les notifications\"]')";
  ASSERT_TRUE(eventually([&] {
    return run("return " + notifications + ".getAttribute('aria-checked');") == "true";
  })) << session->page_text();
  ASSERT_EQ(run(notifications + ".click(); return 'ok';"), "ok");
  ASSERT_EQ(run("return " + notifications + ".getAttribute('aria-checked');"), "false");

  const auto second =
      platform::run_process(TALVO_PROGRAM_PATH, {"--scan", folder.string()}, test::patience());
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(second->exit_code, 0) << second->standard_error;
  ASSERT_TRUE(eventually([&] {
    return run("return String(document.querySelector('.scanner-page') !== null);") == "true";
  })) << session->page_text();

  open_page("Paramètres", "settings-page");
  EXPECT_TRUE(eventually([&] {
    return run("return " + notifications + ".getAttribute('aria-checked');") == "false";
  })) << session->page_text();
  EXPECT_TRUE(session->shows("Modifications non enregistrées")) << session->page_text();
  EXPECT_EQ(session->answer("get_settings").value("notifications", false), true);
  EXPECT_TRUE(session->web().save_screenshot(TALVO_ARTEFACT_FOLDER "/e2e-settings-kept.png"));

  // The edit is dropped again, so that the other tests leave the page freely.
  ASSERT_TRUE(session->click(".discard-button"));
  EXPECT_TRUE(eventually([&] {
    return run("return " + notifications + ".getAttribute('aria-checked');") == "true";
  })) << session->page_text();
}

TEST_F(ProtectionSettingsPages, WebProtectionSwitchChangesTheHostsFile) {
  const std::string before = test::read_text_if_any(session->hosts_file());
  ASSERT_EQ(before.find(kBlockStart), std::string::npos) << before;
  open_page("Protection", "protection-page");

  const std::string web_switch =
      "document.querySelector('.pmodule-card[data-key=\"web\"] .toggle-switch')";
  // The switch waits for web_status before it can be used.
  ASSERT_TRUE(eventually([&] {
    return run("const s = " + web_switch +
               "; return s && !s.disabled ? s.getAttribute('aria-checked') : 'wait';") == "false";
  })) << session->page_text();
  ASSERT_EQ(run(web_switch + ".click(); return 'ok';"), "ok");

  ASSERT_TRUE(eventually([&] {
    return session->page_text().find("✅ Protection Web activée (domaines malveillants bloqués).") !=
           std::string::npos;
  })) << session->page_text();
  const std::string after = test::read_text_if_any(session->hosts_file());
  EXPECT_TRUE(after.starts_with(before)) << after;
  EXPECT_NE(after.find(kBlockStart), std::string::npos) << after;
  EXPECT_EQ(run("return " + web_switch + ".getAttribute('aria-checked');"), "true");
  EXPECT_NE(session->command("web_status").find(R"("enabled":true)"), std::string::npos);
  EXPECT_TRUE(session->web().save_screenshot(TALVO_ARTEFACT_FOLDER "/e2e-protection.png"));
}

}  // namespace
}  // namespace talvo
