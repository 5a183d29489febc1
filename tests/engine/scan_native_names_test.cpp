// Linux names are bytes: a scan finds, excludes and quarantines files by the
// real bytes of their names; the U+FFFD display text is for the page only.

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "desktop/headless_application.h"
#include "engine/scan_driver.h"
#include "kit/exclusions.h"
#include "kit/sample_text.h"
#include "kit/temp_folder.h"
#include "quarantine/quarantine_list.h"
#include "quarantine/quarantine_store.h"
#include "store/history.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;

// Two names that differ on disk but look the same on the page; each case puts files under one or
// both to check which form the scan goes by.
constexpr std::string_view kLatin1Name = "caf\xE9";           // not UTF-8
constexpr std::string_view kDisplayName = "caf\xEF\xBF\xBD";  // its display text

// Each case starts with empty history and quarantine, so the counts it checks are its own. The
// quarantine is emptied again afterwards so moved files do not carry over.
class NativeNames : public testing::Test {
 protected:
  void SetUp() override {
    history_clear();
    quarantine_clear_all();
    app->add_window("main");
    window = app->window("main");
  }
  void TearDown() override { quarantine_clear_all(); }

  // Settles the app first so that queued events are recorded, then keeps only the payloads of
  // scan_done events. An empty result means the scan never reported that it finished.
  std::vector<std::string> done_events() {
    app->settle();
    std::vector<std::string> payloads;
    for (const desktop::RecordedEvent& event : app->events()) {
      if (event.event == "scan_done") payloads.push_back(event.payload);
    }
    return payloads;
  }

  // Joins the name to the temporary root as native bytes, so the path handed to the scan keeps the
  // exact bytes of the name.
  std::string at(std::string_view name) const { return (tree.path() / name).native(); }

  test::TempFolder tree;
  std::shared_ptr<desktop::HeadlessApplication> app = desktop::HeadlessApplication::create();
  // Set in SetUp after the window is added, so it is null until SetUp has run.
  std::shared_ptr<desktop::Window> window;
};

// The clean twin's real name has the same bytes as the threat's display text. The result's path
// therefore equals the twin's, while found.path() keeps the threat's real bytes, and only the
// threat may be moved.
TEST_F(NativeNames, TheThreatIsQuarantinedAndItsCleanDisplayTwinStays) {
  const fs::path threat = tree.write(fmt::format("{}.txt", kLatin1Name), test::eicar_text());
  const fs::path twin = tree.write(fmt::format("{}.txt", kDisplayName), "rien de méchant");

  const ScanSummary summary = path_scan_job(window, tree.path().native());

  EXPECT_EQ(summary.files_scanned, 2u);
  ASSERT_EQ(summary.results.size(), 1u);
  EXPECT_EQ(summary.results[0].path, twin.native());  // the page sees the display text
  EXPECT_EQ(summary.results[0].found.path(), threat.native());
  EXPECT_FALSE(fs::exists(threat));
  EXPECT_EQ(test::read_file(twin), "rien de méchant");
  EXPECT_EQ(quarantine_list().entries.size(), 1u);
  const std::vector<HistoryEvent> history = history_load();
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[1].title, "Menace bloquée");
}

// The exclusion is given as the display text, which is also the real name of the second folder.
// Only that folder is skipped, so its threat stays while the other folder's threat is found.
TEST_F(NativeNames, AFolderIsExcludedByItsBytesNotByItsDisplayText) {
  tree.write(fmt::format("{}/threat.txt", kLatin1Name), test::eicar_text());
  tree.write(fmt::format("{}/threat.txt", kDisplayName), test::eicar_text());
  const test::ScopedExclusions exclusions({at(kDisplayName)});

  const ScanSummary summary = path_scan_job(window, tree.path().native());

  ASSERT_EQ(summary.results.size(), 1u);
  EXPECT_EQ(summary.results[0].found.path(), at(kLatin1Name) + "/threat.txt");
  EXPECT_TRUE(fs::exists(at(kDisplayName) + "/threat.txt"));
}

// A non-UTF-8 root reaches the scan unchanged, and exactly one scan_done event reports it.
TEST_F(NativeNames, AFolderGivenByItsBytesIsScanned) {
  tree.write(fmt::format("{}/threat.txt", kLatin1Name), test::eicar_text());
  const ScanSummary summary = path_scan_job(window, at(kLatin1Name));
  EXPECT_EQ(summary.files_scanned, 1u);
  EXPECT_EQ(summary.threats_found, 1u);
  EXPECT_FALSE(fs::exists(at(kLatin1Name) + "/threat.txt"));
  EXPECT_EQ(done_events(),
            std::vector<std::string>{R"({"files":1,"threats":1,"unread":0,"label":"Analyse"})"});
}

// The page can only send text: the display text of a name that is not UTF-8
// names nothing, and is never reported as a clean scan.
TEST_F(NativeNames, TheDisplayTextOfANameThatIsNotUtf8AnswersAnError) {
  // Only the non-UTF-8 folder exists, so its display text matches no file on disk.
  tree.write(fmt::format("{}/threat.txt", kLatin1Name), test::eicar_text());
  const ScanSummary summary = path_scan_job(window, at(kDisplayName));
  EXPECT_EQ(summary.error, "Chemin introuvable: " + at(kDisplayName));
  EXPECT_EQ(summary.files_scanned, 0u);
  EXPECT_TRUE(done_events().empty());
  EXPECT_TRUE(history_load().empty());
}

// A folder that really bears the display bytes as its name is a valid root and scans without
// error.
TEST_F(NativeNames, AnExistingNameWithTheReplacementCharacterIsScannedAsGiven) {
  tree.write(fmt::format("{}/threat.txt", kDisplayName), test::eicar_text());
  const ScanSummary summary = path_scan_job(window, at(kDisplayName));
  EXPECT_EQ(summary.error, std::nullopt);
  EXPECT_EQ(summary.threats_found, 1u);
}

}  // namespace
}  // namespace talvo
