// The real program under Xvfb: the optimisation run on this host reaches its
// end, each task's line says what really happened and the history records
// the run; a folder scan handed to the scanner page shows its toast on
// another page.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "e2e/program_suite.h"
#include "platform/run/process_runner.h"

namespace talvo {
namespace {

using nlohmann::json;
using test::eventually;

constexpr int kNotes = 2000;

std::filesystem::path notes_folder(const std::filesystem::path& root) {
  return root / "notes";
}

void write_notes(const std::filesystem::path& root) {
  std::filesystem::create_directories(notes_folder(root));
  for (int i = 0; i < kNotes; ++i) {
    std::ofstream(notes_folder(root) / ("note-" + std::to_string(i) + ".txt")) << "texte " << i;
  }
}

class OptimisationAndToasts : public test::ProgramSuite {
 protected:
  static void SetUpTestSuite() { start_program({.arguments = {}, .prepare = write_notes}); }

  static bool click(const std::string& selector) { return session->click(selector); }

  static void open_page(const std::string& label) {
    ASSERT_TRUE(session->open_page(label)) << "no sidebar entry " << label;
  }

  static bool page_shows(const std::string& text) { return session->shows(text); }

  // The text a command answers on this host.
  static std::string text_of(const std::string& command) {
    const std::string answer = session->command(command);
    EXPECT_TRUE(answer.starts_with("ok:\"")) << command << " " << answer;
    return answer.starts_with("ok:") ? json::parse(answer.substr(3)).get<std::string>() : answer;
  }
};

TEST_F(OptimisationAndToasts, TheRunSaysWhatReallyHappened) {
  // The fixture home has no recent files and no thumbnails.
  const std::string registry = text_of("clean_registry");
  EXPECT_EQ(registry, "Historique récent : rien à effacer.");

  open_page("Optimisation");
  // The privacy traces and the disk analysis, on top of the tasks ticked already.
  ASSERT_TRUE(eventually([] { return click(".task-tile[data-task='registry']"); }));
  ASSERT_TRUE(click(".task-tile[data-task='defrag']"));
  session->record_events();
  ASSERT_TRUE(eventually([] { return click(".optim-launch"); })) << session->page_text();
  ASSERT_TRUE(eventually([] { return click(".confirm-launch"); })) << session->page_text();
  ASSERT_TRUE(eventually([] {
    return session->recorded_events().find(R"("event":"optim_done")") != std::string::npos;
  })) << session->recorded_events();
  EXPECT_NE(session->recorded_events().find(R"("freedMb":)"), std::string::npos)
      << session->recorded_events();

  ASSERT_TRUE(eventually([&] { return page_shows("• " + registry); })) << session->page_text();
  EXPECT_TRUE(page_shows("• Disque / Fichiers fragmentés : ")) << session->page_text();
  EXPECT_TRUE(session->web().save_screenshot(TALVO_ARTEFACT_FOLDER "/e2e-optimisation-run.png"));

  const std::string history = session->command("get_history");
  EXPECT_NE(history.find("Optimisation système"), std::string::npos) << history;
}

// As soon as the scan's toast shows on the scanner page, the page itself
// moves to "Historique", as a user would: no round trip of the test can let
// the toast's last seconds run out first.
constexpr const char* kLeaveScannerWithTheToast = R"(
  window.__toastOnOtherPage = false;
  const observer = new MutationObserver(() => {
    if (!document.querySelector('.scan-toast')) return;
    if (document.querySelector('.history-page')) {
      window.__toastOnOtherPage = true;
      observer.disconnect();
    } else if (document.querySelector('.scanner-page')) {
      const entry = [...document.querySelectorAll('.nav-entry')]
          .find((candidate) => candidate.textContent.includes('Historique'));
      if (entry) entry.click();
    }
  });
  observer.observe(document.body, { childList: true, subtree: true });
  return true;
)";

TEST_F(OptimisationAndToasts, AScannerPageScanShowsItsToastOnAnotherPage) {
  open_page("Tableau de bord");
  ASSERT_TRUE(session->web().execute(kLeaveScannerWithTheToast));
  const std::string folder = notes_folder(session->root()).string();
  const auto second =
      platform::run_process(TALVO_PROGRAM_PATH, {"--scan", folder}, test::patience());
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(second->exit_code, 0) << second->standard_error;

  EXPECT_TRUE(eventually([] {
    const auto seen = session->web().execute("return window.__toastOnOtherPage === true;");
    return seen && *seen == json(true);
  })) << session->page_text();
  EXPECT_TRUE(session->web().save_screenshot(TALVO_ARTEFACT_FOLDER "/e2e-scan-toast.png"));
}

}  // namespace
}  // namespace talvo
