// The real program under Xvfb with its window shown: a scan of a folder
// holding two test-signature files makes the dashboard, the history card and
// the protection page each read 2 blocked threats; a test-signature file
// written into the watched Downloads folder brings the page's toast, whose
// button opens the quarantine; and at 1080×700, the optimisation page
// scrolled down, the run's dialog opens inside the window.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "e2e/program_suite.h"
#include "kit/sample_text.h"

namespace talvo {
namespace {

using nlohmann::json;
using test::eventually;

std::filesystem::path watched_downloads(const std::filesystem::path& root) {
  return root / "home" / "Downloads";
}

// Outside the home: no folder watcher takes these files before the scan.
std::filesystem::path folder_of_two_threats(const std::filesystem::path& root) {
  return root / "scanned";
}

void prepare_two_threats(const std::filesystem::path& root) {
  std::filesystem::create_directories(watched_downloads(root));
  std::filesystem::create_directories(folder_of_two_threats(root));
  for (const char* name : {"facture.com", "devis.com"}) {
    std::ofstream(folder_of_two_threats(root) / name, std::ios::binary) << test::eicar_text();
  }
}

class TrustedPagesInTheProgram : public test::ProgramSuite {
 protected:
  static void SetUpTestSuite() {
    if (!start_program({.arguments = {}, .prepare = prepare_two_threats})) return;
    // The guided tour of a first start is closed, as a user would.
    (void)eventually([] { return session->click(".tour-skip"); });
    (void)eventually([] { return !session->click(".tour-layer"); });
  }

  static void open_page(const std::string& label) {
    ASSERT_TRUE(session->open_page(label)) << "no sidebar entry " << label;
  }

  // The text of the first element the selector finds, or empty.
  static std::string text_of(const std::string& selector) {
    const auto found =
        session->web().execute("const element = document.querySelector(" + json(selector).dump() +
                               ");"
                               "return element ? element.textContent : '';");
    return found && found->is_string() ? found->get<std::string>() : "";
  }

  static bool reads(const std::string& selector, const std::string& wanted) {
    return eventually([&] { return text_of(selector) == wanted; });
  }

  // What the native side says, for a failure's message.
  static std::string native_state() {
    return "get_dashboard: " + session->command("get_dashboard") +
           "\nrealtime_status: " + session->command("realtime_status") + "\nstartup.log:\n" +
           session->startup_log();
  }
};

TEST_F(TrustedPagesInTheProgram, TwoThreatsScannedReadTwoOnEveryPage) {
  const json scan =
      session->answer("scan_path", {{"path", folder_of_two_threats(session->root()).string()}});
  ASSERT_EQ(scan.value("threats_found", 0), 2) << scan;

  open_page("Historique");
  EXPECT_TRUE(reads(".history-page .figure-card:nth-child(2) .figure-value", "2"))
      << native_state();
  EXPECT_TRUE(session->web().save_screenshot(TALVO_ARTEFACT_FOLDER "/e2e-trusted-history.png"));
  open_page("Protection");
  EXPECT_TRUE(reads(".realtime-blocked .mono", "2")) << native_state();
  open_page("Tableau de bord");
  EXPECT_TRUE(reads(".dashboard-page .figure-card:nth-child(2) .figure-value", "2"))
      << native_state();
  EXPECT_TRUE(session->web().save_screenshot(TALVO_ARTEFACT_FOLDER "/e2e-trusted-dashboard.png"));
}

// The toast stays until the test has seen it and clicked its button: its
// 15 s are held, never raced.
TEST_F(TrustedPagesInTheProgram, AThreatWrittenWhileTheWindowIsShownBringsTheToast) {
  ASSERT_EQ(session->command("window_visible"), "ok:true");
  open_page("Tableau de bord");
  const test::HeldPageLifetimes lifetimes(*session);
  ASSERT_TRUE(lifetimes.holding());
  const std::filesystem::path file = watched_downloads(session->root()) / "offre.com";
  std::ofstream(file, std::ios::binary) << test::eicar_text();

  ASSERT_TRUE(eventually([&] {
    return text_of(".threat-toast-body").find(file.string()) != std::string::npos;
  })) << session->page_text()
      << native_state();
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_TRUE(session->web().save_screenshot(TALVO_ARTEFACT_FOLDER "/e2e-trusted-toast.png"));
  // The user looks at the window: the popup stays away.
  EXPECT_FALSE(session->has_popup());

  ASSERT_TRUE(session->click(".threat-toast .suggestion-action"));
  ASSERT_TRUE(eventually([] { return !text_of(".quarantine-page").empty(); }));
  EXPECT_TRUE(eventually([&] { return session->shows("offre.com"); })) << session->page_text();
}

TEST_F(TrustedPagesInTheProgram, TheRunDialogOpensInsideTheSmallWindowScrolledDown) {
  const auto resized = session->web().post("/window/rect", {{"width", 1080}, {"height", 700}});
  ASSERT_TRUE(resized) << resized.error();
  ASSERT_TRUE(eventually([] {
    const auto size = session->web().execute("return [innerWidth, innerHeight];");
    return size && *size == json({1080, 700});
  })) << session->web().execute("return [innerWidth, innerHeight];").value_or(json());

  open_page("Optimisation");
  ASSERT_TRUE(eventually([] { return !text_of(".optim-launch").empty(); }));
  (void)session->web().execute(
      "const column = document.querySelector('.optimisation-page');"
      "column.scrollTop = column.scrollHeight; return 0;");
  ASSERT_TRUE(session->click(".optim-launch"));
  ASSERT_TRUE(eventually([] { return !text_of(".confirm-panel").empty(); }));
  const auto box = session->web().execute(
      "const box = document.querySelector('.confirm-panel').getBoundingClientRect();"
      "return [box.left, box.top, box.right, box.bottom];");
  ASSERT_TRUE(box && box->is_array()) << (box ? box->dump() : box.error());
  EXPECT_GE((*box)[0].get<double>(), 0.0) << *box;
  EXPECT_GE((*box)[1].get<double>(), 0.0) << *box;
  EXPECT_LE((*box)[2].get<double>(), 1080.0) << *box;
  EXPECT_LE((*box)[3].get<double>(), 700.0) << *box;
  EXPECT_TRUE(session->web().save_screenshot(TALVO_ARTEFACT_FOLDER "/e2e-trusted-dialog.png"));
  ASSERT_TRUE(session->click(".confirm-cancel"));
}

}  // namespace
}  // namespace talvo
