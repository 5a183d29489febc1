#include "platform/files/files.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "kit/temp_folder.h"

namespace talvo::platform {
namespace {

using test::read_file;
using test::TempFolder;

TEST(ReadWholeFile, ReadsBytesOrNamesTheFailure) {
  TempFolder folder;
  const auto file = folder.write("a.bin", std::string("x\0y", 3));
  EXPECT_EQ(read_whole_file(file).value(), std::string("x\0y", 3));
  EXPECT_EQ(read_whole_file(folder / "missing").error(), "No such file or directory (os error 2)");
  EXPECT_EQ(read_whole_file(folder.path()).error(), "Is a directory (os error 21)");
}

TEST(AppendToFile, CreatesThenAppends) {
  TempFolder folder;
  const auto file = folder / "log";
  ASSERT_TRUE(append_to_file(file, "one\n"));
  ASSERT_TRUE(append_to_file(file, "two\n"));
  EXPECT_EQ(read_file(file), "one\ntwo\n");
}

TEST(ReadRegularFile, ReadsUpToTheLimitAndRefusesWhatIsNoRegularFile) {
  TempFolder folder;
  const auto file = folder.write("store.json", "0123456789");
  EXPECT_EQ(read_regular_file(file, 10).value(), "0123456789");
  EXPECT_EQ(read_regular_file(file, 9).error(), "File too large (os error 27)");
  EXPECT_EQ(read_regular_file(folder / "missing", 10).value(), std::nullopt);
  EXPECT_EQ(read_regular_file(folder.path(), 10).error(), "Is a directory (os error 21)");
  EXPECT_EQ(read_regular_file("/dev/zero", 10).error(), "Invalid argument (os error 22)");
}

TEST(RemoveFile, RemovesALinkItselfAndNeverAFolder) {
  TempFolder folder;
  const auto target = folder.write("target", "kept");
  std::filesystem::create_symlink(target, folder / "link");
  ASSERT_TRUE(remove_file(folder / "link"));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(folder / "link")));
  EXPECT_EQ(read_file(target), "kept");
  EXPECT_TRUE(remove_file(folder / "missing"));
  std::filesystem::create_directories(folder / "empty");
  EXPECT_EQ(remove_file(folder / "empty").error(), "Is a directory (os error 21)");
}

TEST(RenameWithoutReplacing, NeverReplacesAName) {
  TempFolder folder;
  const auto from = folder.write("a", "new");
  const auto taken = folder.write("b", "old");
  EXPECT_EQ(rename_without_replacing(from, taken).error(), "File exists (os error 17)");
  EXPECT_EQ(read_file(taken), "old");
  ASSERT_TRUE(rename_without_replacing(from, folder / "c"));
  EXPECT_EQ(read_file(folder / "c"), "new");
  EXPECT_FALSE(std::filesystem::exists(from));
}

}  // namespace
}  // namespace talvo::platform
