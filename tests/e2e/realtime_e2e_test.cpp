// The real program under Xvfb with a Downloads folder in its home: real-time
// protection watches it from the start, and a test-signature file written
// there leaves for the quarantine while the popup offers the notice, the main
// window staying hidden; so do the threats hidden in a flood of files.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/program_suite.h"
#include "kit/sample_text.h"

namespace talvo {
namespace {

using nlohmann::json;
using test::eventually;

std::filesystem::path downloads(const std::filesystem::path& root) {
  return root / "home" / "Downloads";
}

class RealtimeInTheProgram : public test::ProgramSuite {
 protected:
  static void SetUpTestSuite() {
    start_program({.prepare = [](const std::filesystem::path& root) {
      std::filesystem::create_directories(downloads(root));
    }});
  }
};

TEST_F(RealtimeInTheProgram, WatchesTheDownloadsFolderFromTheStart) {
  const json status = session->answer("realtime_status");
  EXPECT_EQ(status.value("active", false), true) << status;
  const std::string folder = downloads(session->root()).string();
  const json watched = status.value("watched", json::array());
  EXPECT_NE(std::find(watched.begin(), watched.end(), json(folder)), watched.end()) << status;
  EXPECT_NE(session->startup_log().find("setup: terminé — protection active"), std::string::npos)
      << session->startup_log();
}

TEST_F(RealtimeInTheProgram, AThreatWrittenThereIsQuarantinedAndTheNoticeOffered) {
  ASSERT_TRUE(session->show_popup());
  ASSERT_TRUE(session->web().execute(test::kNoteEachNotice));
  session->show_main();
  const std::filesystem::path file = downloads(session->root()) / "offre.com";
  std::ofstream(file, std::ios::binary) << test::eicar_text();

  ASSERT_TRUE(eventually([&] { return !std::filesystem::exists(file); })) << "still in place";
  const json entries = session->answer("get_quarantine").value("entries", json::array());
  ASSERT_EQ(entries.size(), 1u) << entries;
  EXPECT_EQ(entries[0].value("original_path", ""), file.string()) << entries;

  ASSERT_TRUE(session->show_popup());
  EXPECT_TRUE(session->popup_noted("Menace bloquée")) << session->popup_notices();
  session->web().save_screenshot(TALVO_ARTEFACT_FOLDER "/e2e-realtime-popup.png");
  session->show_main();
  EXPECT_EQ(session->command("window_visible"), "ok:false");
}

// A flood far past the number of paths that may wait at once: the threats at
// its start, middle and end all reach the quarantine.
TEST_F(RealtimeInTheProgram, AFloodOfFilesHidesNoThreat) {
  const std::filesystem::path folder = downloads(session->root()) / "flot";
  std::filesystem::create_directories(folder);
  const std::vector<std::size_t> infected = {100, 2500, 4999};
  std::vector<std::string> threats;
  for (std::size_t i = 0; i < 5000; ++i) {
    const std::filesystem::path file = folder / ("f" + std::to_string(i) + ".txt");
    const bool threat = std::ranges::find(infected, i) != infected.end();
    std::ofstream(file, std::ios::binary)
        << (threat ? test::eicar_text() : "contenu ordinaire " + std::to_string(i));
    if (threat) threats.push_back(file.string());
  }

  json entries;
  const auto all_quarantined = [&] {
    entries = session->answer("get_quarantine").value("entries", json::array());
    return std::ranges::all_of(threats, [&](const std::string& path) {
      return std::ranges::any_of(
          entries, [&](const json& entry) { return entry.value("original_path", "") == path; });
    });
  };
  const auto files_checked = [] {
    return session->answer("realtime_status").value("files_checked", std::uint64_t{0});
  };
  ASSERT_TRUE(test::eventually_while_progressing(all_quarantined, files_checked)) << entries;
  for (const std::string& path : threats) EXPECT_FALSE(std::filesystem::exists(path)) << path;
}

}  // namespace
}  // namespace talvo
