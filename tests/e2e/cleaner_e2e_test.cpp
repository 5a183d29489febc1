// The real program under Xvfb: the temporary-files cleaning of the
// optimisation page leaves a file that a process holds open and a file just
// written in place, and its report counts each by its reason.

#include <filesystem>
#include <memory>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "e2e/program_suite.h"
#include "kit/file_holder.h"
#include "kit/temp_folder.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;
using test::eventually;

class CleanerInTheProgram : public test::ProgramSuite {
 protected:
  static void SetUpTestSuite() {
    fixture = std::make_unique<test::TempFolder>();
    const std::string temp = (fixture->path() / "temp").string();
    fs::create_directories(temp);
    start_program({.arguments = {}, .environment = {{"TEMP", temp}, {"TMP", temp}}});
  }

  static void TearDownTestSuite() {
    ProgramSuite::TearDownTestSuite();
    fixture.reset();
  }

  static inline std::unique_ptr<test::TempFolder> fixture;
};

TEST_F(CleanerInTheProgram, AnOpenFileAndAFreshFileStayAndAreCounted) {
  const fs::path open = fixture->write("temp/build/open.o", "held open by a running program");
  const fs::path fresh = fixture->write("temp/fresh.tmp", "written just now");
  const test::FileHolder holder(test::FileHolder::Hold::open, open);
  ASSERT_TRUE(holder.ready());

  ASSERT_TRUE(session->open_page("Optimisation"));
  ASSERT_TRUE(eventually([] { return session->click(".optim-launch"); })) << session->page_text();
  ASSERT_TRUE(eventually([] { return session->shows("un fichier temporaire encore ouvert"); }))
      << session->page_text();
  EXPECT_TRUE(session->shows("depuis moins de 24 h")) << session->page_text();
  ASSERT_TRUE(session->click(".confirm-launch"));
  ASSERT_TRUE(eventually([] {
    return session->shows("• Fichiers temporaires : 0 fichier et 0 dossier supprimé");
  })) << session->page_text();

  EXPECT_TRUE(fs::exists(open));
  EXPECT_TRUE(fs::exists(fresh));
  // Each is counted by its reason, beside whatever the program and its web
  // view have just written (fresh) or hold open in its cache folder.
  const std::string text = session->page_text();
  EXPECT_NE(text.find("laissés en place : "), std::string::npos) << text;
  EXPECT_TRUE(std::regex_search(text, std::regex("[0-9]+ fichiers? ouverts? par un programme")))
      << text;
  EXPECT_TRUE(std::regex_search(text, std::regex("[0-9]+ fichiers? récents? \\(moins de 24 h\\)")))
      << text;
  EXPECT_EQ(text.find("redémarrage"), std::string::npos) << text;
  EXPECT_TRUE(session->web().save_screenshot(TALVO_ARTEFACT_FOLDER "/e2e-cleaner-report.png"));
}

}  // namespace
}  // namespace talvo
