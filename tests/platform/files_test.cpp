/*
 * Tests the whole-file helpers on a temporary folder: reading bytes with embedded NULs, atomic
 * replacement that leaves only the target behind, truncating writes, appends that create the file,
 * and moving one file over another. Failures come back as text that ends in the OS error number in
 * parentheses.
 */
#include "platform/files.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "kit/temp_folder.h"

namespace talvo::platform {
namespace {

using test::read_file;
using test::TempFolder;

TEST(ReadWholeFile, ReadsBytesOrNamesTheFailure) {
  TempFolder folder;
  // The embedded NUL shows that the read keeps every byte instead of stopping at a zero.
  const auto file = folder.write("a.bin", std::string("x\0y", 3));
  EXPECT_EQ(read_whole_file(file).value(), std::string("x\0y", 3));
  EXPECT_EQ(read_whole_file(folder / "missing").error(), "No such file or directory (os error 2)");
  EXPECT_EQ(read_whole_file(folder.path()).error(), "Is a directory (os error 21)");
}

TEST(WriteFileAtomic, ReplacesWholeAndLeavesNoTemporary) {
  TempFolder folder;
  const auto file = folder.write("store.json", "old content that is longer");
  ASSERT_TRUE(write_file_atomic(file, "new"));
  EXPECT_EQ(read_file(file), "new");
  // One entry left means that any temporary used on the way is gone.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

TEST(WriteFileAtomic, FailureKeepsTheOldFileAndCleansUp) {
  TempFolder folder;
  // A folder in the target's place makes the final rename fail, even for root.
  const auto target = folder / "store.json";
  std::filesystem::create_directories(target / "inside");
  const auto written = write_file_atomic(target, "new");
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().find("(os error"), std::string::npos);
  // The folder in the target's place survives untouched.
  EXPECT_TRUE(std::filesystem::is_directory(target / "inside"));
  // Still one entry: the failed write leaves no temporary beside the target.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

TEST(WriteFileAtomic, MissingFolderFails) {
  TempFolder folder;
  // A missing parent folder is not created; the write fails with ENOENT.
  EXPECT_EQ(write_file_atomic(folder / "no" / "f.json", "x").error(),
            "No such file or directory (os error 2)");
}

TEST(WriteWholeFile, TruncatesAnExistingFile) {
  TempFolder folder;
  const auto file = folder.write("f", "0123456789");
  ASSERT_TRUE(write_whole_file(file, "ab"));
  EXPECT_EQ(read_file(file), "ab");
}

TEST(AppendToFile, CreatesThenAppends) {
  TempFolder folder;
  const auto file = folder / "log";
  ASSERT_TRUE(append_to_file(file, "one\n"));
  ASSERT_TRUE(append_to_file(file, "two\n"));
  EXPECT_EQ(read_file(file), "one\ntwo\n");
}

TEST(ReplaceFile, MovesOverTheTarget) {
  TempFolder folder;
  const auto from = folder.write("a.tmp", "new");
  const auto to = folder.write("a", "old");
  ASSERT_TRUE(replace_file(from, to));
  EXPECT_EQ(read_file(to), "new");
  EXPECT_FALSE(std::filesystem::exists(from));
}

}  // namespace
}  // namespace talvo::platform
