/*
 * Checks two file helpers by their results. Removing a name unlinks a link but leaves its target,
 * counts a missing name as done and refuses a folder. Renaming fails rather than replace a name
 * that is already taken.
 */
#include "platform/files/files.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "kit/temp_folder.h"

namespace talvo::platform {
namespace {

using test::TempFolder;

TEST(RemoveFile, RemovesALinkItselfAndNeverAFolder) {
  TempFolder folder;
  const auto target = folder.write("target", "kept");
  std::filesystem::create_symlink(target, folder / "link");
  ASSERT_TRUE(remove_file(folder / "link"));
  // symlink_status looks at the link itself, so this checks that the link is gone, not its target.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(folder / "link")));
  EXPECT_EQ(test::read_file(target), "kept");
  // A name that is already absent still counts as removed.
  EXPECT_TRUE(remove_file(folder / "missing"));
  std::filesystem::create_directories(folder / "empty");
  EXPECT_EQ(remove_file(folder / "empty").error(), "Est un dossier (os error 21)");
}

TEST(RenameWithoutReplacing, NeverReplacesAName) {
  TempFolder folder;
  const auto from = folder.write("a", "new");
  const auto taken = folder.write("b", "old");
  // The refused rename leaves the taken name's content as it was.
  EXPECT_EQ(rename_without_replacing(from, taken).error(), "Le fichier existe déjà (os error 17)");
  EXPECT_EQ(test::read_file(taken), "old");
  ASSERT_TRUE(rename_without_replacing(from, folder / "c"));
  EXPECT_EQ(test::read_file(folder / "c"), "new");
  EXPECT_FALSE(std::filesystem::exists(from));
}

}  // namespace
}  // namespace talvo::platform
