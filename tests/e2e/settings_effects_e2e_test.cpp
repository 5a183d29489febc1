// Settings of the page obeyed by the real program under Xvfb: with archives
// scanned, a ZIP holding the test signature goes to the quarantine, and
// without, it stays; with notifications off, a threat written into a watched
// folder while the window is hidden shows no popup.

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "e2e/program_suite.h"
#include "kit/archive_maker.h"
#include "kit/sample_text.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::eventually;

fs::path watched_folder(const fs::path& root) {
  return root / "home" / "Downloads";
}

class SettingsInTheProgram : public test::ProgramSuite {
 protected:
  static void SetUpTestSuite() {
    start_program(
        {.prepare = [](const fs::path& root) { fs::create_directories(watched_folder(root)); }});
  }

  // Saves the stored record with one field changed, as the page sends it.
  static void save_setting(const std::string& field, const json& value) {
    json record = session->answer("get_settings");
    record[field] = value;
    const json stored = session->answer("save_settings", {{"value", record}});
    ASSERT_EQ(stored.value(field, json()), value) << stored;
  }

  // A folder of its own holding a.zip, with the test signature inside.
  static fs::path folder_with_zip(const std::string& name) {
    const fs::path folder = session->root() / name;
    fs::create_directories(folder);
    std::ofstream(folder / "a.zip", std::ios::binary)
        << test::make_archive(test::ArchiveFormat::zip, {{"eicar.com", test::eicar_text()}});
    return folder;
  }
};

TEST_F(SettingsInTheProgram, WithArchivesScannedTheZipIsQuarantined) {
  save_setting("scan_archives", true);
  const fs::path folder = folder_with_zip("avec-archives");
  const json summary = session->answer("scan_path", {{"path", folder.string()}});
  EXPECT_EQ(summary.value("threats_found", 0), 1) << summary;
  EXPECT_FALSE(fs::exists(folder / "a.zip"));
  const json entries = session->answer("get_quarantine").value("entries", json::array());
  bool listed = false;
  for (const json& entry : entries) {
    listed = listed || (entry.value("original_path", "") == (folder / "a.zip").string() &&
                        entry.value("file_name", "") == "a.zip" &&
                        entry.value("threat", "").find("eicar.com") != std::string::npos);
  }
  EXPECT_TRUE(listed) << entries;
}

TEST_F(SettingsInTheProgram, WithoutArchivesTheZipIsLeftAlone) {
  save_setting("scan_archives", false);
  const fs::path folder = folder_with_zip("sans-archives");
  const json summary = session->answer("scan_path", {{"path", folder.string()}});
  EXPECT_EQ(summary.value("files_scanned", 0), 1) << summary;
  EXPECT_EQ(summary.value("threats_found", -1), 0) << summary;
  EXPECT_TRUE(fs::exists(folder / "a.zip"));
  save_setting("scan_archives", true);
}

TEST_F(SettingsInTheProgram, WithNotificationsOffAThreatShowsNoPopup) {
  save_setting("notifications", false);
  session->show_popup();
  ASSERT_TRUE(session->web().execute(test::kNoteEachNotice));
  session->show_main();
  const fs::path file = watched_folder(session->root()) / "offre.com";
  std::ofstream(file, std::ios::binary) << test::eicar_text();
  ASSERT_TRUE(eventually([&] { return !fs::exists(file); })) << "still in place";
  ASSERT_TRUE(eventually(
      [] { return session->answer("realtime_status").value("threats_caught", 0) >= 1; }));
  const json history = session->answer("get_history").value("events", json::array());
  ASSERT_FALSE(history.empty());
  EXPECT_EQ(history[0].value("title", ""), "Menace bloquée") << history;

  // A notice the user asked for passes the switch; once it has arrived, any
  // notice offered before it would have arrived too.
  EXPECT_EQ(session->command("notify_if_hidden", {{"title", "Repère"}, {"body", "fin du test"}}),
            "ok:null");
  session->show_popup();
  ASSERT_TRUE(session->popup_noted("Repère")) << session->popup_notices();
  EXPECT_EQ(run("return window.__notices.some((text) => text.includes('Menace bloquée'));"),
            "false")
      << session->popup_notices();
  session->show_main();
  EXPECT_EQ(session->command("window_visible"), "ok:false");
}

}  // namespace
}  // namespace talvo
