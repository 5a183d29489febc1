// The real program under Xvfb, page by page as a user goes: a scan of a folder
// holding one test-signature file, then the history page lists the scan and
// the threat, the quarantine page lists the entry and "↩️ Restaurer" brings
// the file back with its bytes, and the dashboard's figures are those of
// get_dashboard. A folder holding an archive whose member the scan cannot
// read shows a partial result, never a sound one.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "e2e/program_suite.h"
#include "kit/archive_maker.h"
#include "kit/sample_text.h"
#include "platform/run/process_runner.h"

namespace talvo {
namespace {

using nlohmann::json;
using test::eventually;

std::filesystem::path scanned_folder(const std::filesystem::path& root) {
  return root / "scanned";
}

std::filesystem::path infected_file(const std::filesystem::path& root) {
  return scanned_folder(root) / "facture.com";
}

void write_infected_file(const std::filesystem::path& root) {
  std::filesystem::create_directories(scanned_folder(root));
  std::ofstream(infected_file(root), std::ios::binary) << test::eicar_text();
}

std::filesystem::path partial_folder(const std::filesystem::path& root) {
  return root / "archives";
}

// A member the scan cannot read: encrypted. What the scan did not read
// reaches the page the same way whatever kept it out; the member past the
// 64 MiB a scan reads has its own cases in the engine's tests and bench/.
void write_archive_with_an_encrypted_member(const std::filesystem::path& root) {
  std::filesystem::create_directories(partial_folder(root));
  std::ofstream(partial_folder(root) / "secret.zip", std::ios::binary) << test::make_archive(
      test::ArchiveFormat::zip, {{"facture.com", test::eicar_text()}}, {.passphrase = "secret"});
}

void prepare_folders(const std::filesystem::path& root) {
  write_infected_file(root);
  write_archive_with_an_encrypted_member(root);
}

class PagesAlongTheScanRoad : public test::ProgramSuite {
 protected:
  static void SetUpTestSuite() {
    // Outside the home, so that no folder watcher takes the file first; the
    // window shows, so that its pages lay out.
    start_program({.arguments = {}, .prepare = prepare_folders});
  }

  static void open_page(const std::string& label) {
    ASSERT_TRUE(session->open_page(label)) << "no sidebar entry " << label;
  }

  static bool page_shows(const std::string& text) { return session->shows(text); }
};

TEST_F(PagesAlongTheScanRoad, ScanHistoryQuarantineRestoreAndDashboard) {
  const std::filesystem::path file = infected_file(session->root());
  const json scan =
      session->answer("scan_path", {{"path", scanned_folder(session->root()).string()}});
  ASSERT_TRUE(scan.is_object()) << scan;
  EXPECT_FALSE(std::filesystem::exists(file)) << "the threat was not taken away";

  const json history = session->answer("get_history").value("events", json::array());
  ASSERT_GE(history.size(), 2u) << history;
  open_page("Historique");
  for (const json& event : history) {
    const std::string title = event.value("title", "");
    ASSERT_TRUE(eventually([&] { return page_shows(title); })) << title << "\n"
                                                               << session->page_text();
  }
  EXPECT_TRUE(session->web().save_screenshot(TALVO_ARTEFACT_FOLDER "/e2e-road-history.png"));

  const json quarantine = session->answer("get_quarantine");
  ASSERT_EQ(quarantine.value("entries", json::array()).size(), 1u) << quarantine;
  open_page("Quarantaine");
  ASSERT_TRUE(eventually([] { return page_shows("facture.com"); })) << session->page_text();
  EXPECT_TRUE(session->web().save_screenshot(TALVO_ARTEFACT_FOLDER "/e2e-road-quarantine.png"));
  const auto restored = session->web().execute(
      "const button = document.querySelector('.quarantine-row .restore-button');"
      "if (!button) return false; button.click(); return true;");
  ASSERT_TRUE(restored && *restored == json(true)) << "no restore button";
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(file); }));
  EXPECT_EQ(test::read_text_if_any(file), test::eicar_text());
  EXPECT_TRUE(eventually([] { return !page_shows("facture.com"); })) << session->page_text();

  open_page("Tableau de bord");
  const json dashboard = session->answer("get_dashboard");
  ASSERT_TRUE(dashboard.is_object()) << dashboard;
  const std::string score = std::to_string(dashboard.value("score", -1)) + "%";
  EXPECT_TRUE(eventually([&] { return page_shows(score); })) << score << "\n"
                                                             << session->page_text();
  EXPECT_TRUE(session->web().save_screenshot(TALVO_ARTEFACT_FOLDER "/e2e-road-dashboard.png"));
}

TEST_F(PagesAlongTheScanRoad, AnArchiveMemberThatCannotBeReadMakesTheScanPartial) {
  const std::filesystem::path archive = partial_folder(session->root()) / "secret.zip";
  const auto second = platform::run_process(
      TALVO_PROGRAM_PATH, {"--scan", partial_folder(session->root()).string()}, test::patience());
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(second->exit_code, 0) << second->standard_error;

  ASSERT_TRUE(eventually([] {
    return page_shows(
        "ℹ️ Aucune menace détectée dans les fichiers lus. L’analyse est partielle");
  })) << session->page_text();
  EXPECT_FALSE(page_shows("Système sain")) << session->page_text();
  EXPECT_TRUE(page_shows(archive.string() + " → facture.com : chiffré")) << session->page_text();
  session->click(".tour-skip");
  (void)session->web().execute(
      "document.querySelector('.scan-unread')?.scrollIntoView({block: 'nearest'}); return true;");
  EXPECT_TRUE(session->web().save_screenshot(TALVO_ARTEFACT_FOLDER "/e2e-road-partial.png"));
}

}  // namespace
}  // namespace talvo
