// The real program under Xvfb in a home without any of the folders that
// real-time protection watches: it starts without protection, and the
// protection page says at once which folders it looks for and that none
// exists; "Activer" says it again, once.

#include <string>

#include <gtest/gtest.h>

#include "e2e/program_suite.h"

namespace talvo {
namespace {

using nlohmann::json;
using test::eventually;

class RealtimeWithoutFolders : public test::ProgramSuite {
 protected:
  static void SetUpTestSuite() {
    start_program({.arguments = {}});  // the window shows, for the screenshot
  }
};

TEST_F(RealtimeWithoutFolders, ActivateSaysWhichFoldersItLooksFor) {
  const std::string home = session->home().string();
  const std::string reason =
      "La protection en temps réel n’a pas pu être activée : aucun des dossiers qu’elle "
      "surveille n’existe (elle cherche : " +
      home + "/Downloads, " + home + "/Desktop, " + home + "/Documents, " + home + "/Pictures, " +
      home + "/Videos, " + home + "/Music).";
  const json status = session->answer("realtime_status");
  EXPECT_EQ(status.value("active", true), false);
  EXPECT_EQ(status.value("stop_reason", ""), reason);
  EXPECT_NE(session->startup_log().find(reason), std::string::npos) << session->startup_log();

  ASSERT_TRUE(session->open_page("Protection")) << session->page_text();
  ASSERT_TRUE(eventually([] { return session->shows("▶️ Activer"); })) << session->page_text();
  EXPECT_TRUE(eventually([&] { return session->shows("⛔ " + reason); })) << session->page_text();
  EXPECT_TRUE(session->shows("PROTECTION ARRÊTÉE")) << session->page_text();
  ASSERT_TRUE(session->click(".realtime-button"));
  EXPECT_TRUE(eventually([&] { return session->shows("⛔ " + reason); })) << session->page_text();
  EXPECT_TRUE(session->shows("PROTECTION ARRÊTÉE")) << session->page_text();
  EXPECT_TRUE(session->web().save_screenshot(TALVO_ARTEFACT_FOLDER "/e2e-realtime-no-folder.png"));
}

}  // namespace
}  // namespace talvo
