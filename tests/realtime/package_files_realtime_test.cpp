// Real-time protection over an installed package's files: the one still as
// its package installed it stays and counts as not handled, the changed one
// goes into quarantine.

#include <fstream>

#include <gtest/gtest.h>

#include "kit/package_database.h"
#include "kit/sample_text.h"
#include "kit/temp_folder.h"
#include "quarantine/quarantine_store.h"
#include "realtime/changed_file.h"
#include "realtime/realtime_environment.h"
#include "store/history.h"
#include "store/stats.h"

namespace talvo {
namespace {

TEST(PackageFilesInRealTime, AnUnchangedOneStaysAndAChangedOneIsQuarantined) {
  history_save({});
  quarantine_clear_all();
  test::TempFolder folder;
  test::TempFolder database;
  const std::filesystem::path shipped = folder.write("outil", test::eicar_text());
  const std::filesystem::path changed = folder.write("outil.so", test::eicar_text());
  test::write_package_database(database.path(), "outils-fixture", {shipped, changed});
  std::ofstream(changed, std::ios::app) << "\n# ajouté\n";
  const test::ScopedPackageDatabase packages(database.path());

  const std::shared_ptr<const WatchRoots> roots = WatchRoots::open({folder.path().native()});
  auto state = std::make_shared<RealtimeState>();
  ScannedFiles scanned;
  DetectionQueue detections(state);
  const Stats before = stats_load();
  for (const auto& path : {shipped, changed}) {
    std::optional<SettledFile> file = open_settled_file(*roots, path.native());
    ASSERT_TRUE(file) << path;
    handle_changed_file(state, std::move(*file), scanned, detections);
  }
  detections.drain();

  EXPECT_TRUE(std::filesystem::exists(shipped));
  EXPECT_FALSE(std::filesystem::exists(changed));
  EXPECT_EQ(state->threats_caught, 1u);
  const Stats after = stats_load();
  EXPECT_EQ(after.threats_blocked - before.threats_blocked, 1u);
  EXPECT_EQ(after.threats_unhandled - before.threats_unhandled, 1u);
  const std::vector<HistoryEvent> history = history_load();
  ASSERT_EQ(history.size(), 2u);  // newest first
  EXPECT_EQ(history[1].status, "Non traitée");
  EXPECT_NE(history[1].detail.find("Laissé en place : fichier du paquet « outils-fixture »"),
            std::string::npos)
      << history[1].detail;
  EXPECT_EQ(history[0].status, "Bloquée");
  quarantine_clear_all();
}

}  // namespace
}  // namespace talvo
