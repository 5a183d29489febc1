/*
 * Checks the path builders under LOCALAPPDATA: they create the folders they name, return the path
 * even when creation fails, and read the root again on every call.
 */
#include "store/data_folder.h"

#include <gtest/gtest.h>

#include "kit/environment.h"
#include "kit/temp_folder.h"

namespace talvo {
namespace {

TEST(DataFolder, PathBuildersCreateTheirFolders) {
  test::TempFolder root;
  test::ScopedEnvironment local("LOCALAPPDATA", (root / "local").string());
  EXPECT_EQ(settings_path(), root / "local" / "TALVO" / "settings.json");
  EXPECT_EQ(stats_path(), root / "local" / "TALVO" / "stats.json");
  EXPECT_EQ(history_path(), root / "local" / "TALVO" / "history.json");
  EXPECT_TRUE(std::filesystem::is_directory(root / "local" / "TALVO"));
  EXPECT_EQ(quarantine_dir(), root / "local" / "TALVO" / "quarantine");
  EXPECT_TRUE(std::filesystem::is_directory(root / "local" / "TALVO" / "quarantine"));
}

// LOCALAPPDATA names a regular file, so TALVO cannot be created beneath it; stats_path still
// returns the path without raising.
TEST(DataFolder, CreationFailureIsNotReported) {
  test::TempFolder root;
  const auto blocker = root.write("file", "x");
  test::ScopedEnvironment local("LOCALAPPDATA", blocker.string());
  EXPECT_EQ(stats_path(), blocker / "TALVO" / "stats.json");
}

// Two roots set in turn: nothing from the first call is kept for the second.
TEST(DataFolder, FollowsTheDataRootOnEveryCall) {
  test::TempFolder first;
  test::TempFolder second;
  {
    test::ScopedEnvironment local("LOCALAPPDATA", first.path().string());
    EXPECT_EQ(data_folder(), first / "TALVO");
  }
  test::ScopedEnvironment local("LOCALAPPDATA", second.path().string());
  EXPECT_EQ(data_folder(), second / "TALVO");
}

}  // namespace
}  // namespace talvo
