/*
 * Checks which folder the temporary-files clean takes from TEMP, TMP and TMPDIR, and what
 * clean_temp_files deletes there and reports. TempFilesFolder only reads the choice. TempFiles
 * lays out files under the fixture's temp folder, runs the clean and compares the report with what
 * is left.
 */
#include "cleaner/temp_files.h"

#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "kit/cleaner_fixture.h"
#include "kit/exclusions.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;
using test::entries_below;

// One mebibyte of filler, so file sizes land on whole mebibytes for mb_freed.
const std::string kMebibyte(1024 * 1024, 'm');

// Each variable is set to its value or, as nullopt, left unset; chosen is the folder expected,
// with nullopt meaning none.
struct ChoiceCase {
  std::string name;
  std::optional<std::string> temp;
  std::optional<std::string> tmp;
  std::optional<std::string> tmpdir;
  std::optional<std::string> chosen;
};

void PrintTo(const ChoiceCase& c, std::ostream* out) {
  *out << c.name;
}

class TempFilesFolder : public testing::TestWithParam<ChoiceCase> {};

// Nothing is cleaned here: only the choice is looked at.
TEST_P(TempFilesFolder, IsTempThenTmpAndAnEmptyOneNamesNone) {
  const test::ScopedEnvironment temp("TEMP", GetParam().temp);
  const test::ScopedEnvironment tmp("TMP", GetParam().tmp);
  const test::ScopedEnvironment tmpdir("TMPDIR", GetParam().tmpdir);
  EXPECT_EQ(temp_files_folder(), GetParam().chosen);
}

// TEMP wins over TMP and TMP over TMPDIR, with /tmp when none is set. A set but empty TEMP or TMP
// names no folder rather than falling through, while a TEMP holding a byte that is not valid text
// is passed over for TMP.
INSTANTIATE_TEST_SUITE_P(
    Environment, TempFilesFolder,
    testing::Values(ChoiceCase{"Temp", "/t", "/m", "/x", "/t"},
                    ChoiceCase{"EmptyTempIsNotReplacedByTmp", "", "/m", "/x", std::nullopt},
                    ChoiceCase{"Tmp", std::nullopt, "/m", "/x", "/m"},
                    ChoiceCase{"EmptyTmp", std::nullopt, "", "/x", std::nullopt},
                    ChoiceCase{"NeitherTakesTmpdir", std::nullopt, std::nullopt, "/x", "/x"},
                    ChoiceCase{"NothingTakesSlashTmp", std::nullopt, std::nullopt, std::nullopt,
                               "/tmp"},
                    ChoiceCase{"InvalidTextIsNotTaken", "/t\xff", "/m", "/x", "/m"}),
    test::CaseName());

class TempFiles : public test::CleanerTest {};

// Three regular files go: 1048576 + 1048576 + 1048581 bytes is 3145733, which floors to 3
// mebibytes. The immutable held.bin is counted as skipped. The file link, the folder link, the
// pipe and the folders stay uncounted, and nothing outside is touched through the links.
TEST_F(TempFiles, DeletesPlainFilesOnlyAndCountsTheOnesThatStay) {
  root.write("temp/one.bin", kMebibyte);
  root.write("temp/sub/two.bin", kMebibyte);
  root.write("temp/sub/deeper/three.bin", kMebibyte + "extra");
  root.write("temp/held.bin", "held");
  outside.write("target", "outside");
  fs::create_symlink(outside / "target", temp() / "link");
  fs::create_directory_symlink(outside.path(), temp() / "sub/folder-link");
  test::make_fifo(temp() / "pipe");
  const test::ScopedImmutable immutable(temp() / "held.bin");
  if (!immutable.set()) GTEST_SKIP() << "this file system keeps no immutable attribute";

  EXPECT_EQ(clean_temp_files().value(),
            (TempCleanReport{.files_deleted = 3, .mb_freed = 3, .skipped = 1}));
  EXPECT_EQ(entries_below(temp()), (std::set<std::string>{"held.bin", "link", "pipe", "sub",
                                                          "sub/deeper", "sub/folder-link"}));
  EXPECT_EQ(test::read_file(outside / "target"), "outside");
}

TEST_F(TempFiles, RoundsTheFreedSizeDown) {
  // 1048575 bytes is one short of a mebibyte, so the file counts as deleted but mb_freed is 0.
  root.write("temp/almost", std::string(1024 * 1024 - 1, 'a'));
  EXPECT_EQ(clean_temp_files().value(),
            (TempCleanReport{.files_deleted = 1, .mb_freed = 0, .skipped = 0}));
}

TEST_F(TempFiles, AnEmptyTempDeletesNothingEvenWhenTmpIsSet) {
  root.write("tmp/file", "kept");
  // An empty TEMP names no folder, so TMP is not used and the report stays all zero.
  const test::ScopedEnvironment temp_variable("TEMP", "");
  const test::ScopedEnvironment tmp_variable("TMP", at("tmp").string());
  EXPECT_EQ(clean_temp_files().value(), TempCleanReport{});
  EXPECT_TRUE(fs::exists(at("tmp/file")));
}

TEST_F(TempFiles, LeavesExcludedPaths) {
  root.write("temp/keep/a", "a");
  root.write("temp/go", "g");
  // keep and everything below it are excluded; only go is deleted.
  const test::ScopedExclusions exclusions({(temp() / "keep").string()});
  EXPECT_EQ(clean_temp_files().value().files_deleted, 1u);
  EXPECT_EQ(entries_below(temp()), (std::set<std::string>{"keep", "keep/a"}));
}

TEST_F(TempFiles, RefusesAHomeFolderAsTheTemporaryFolder) {
  root.write("home/precious", "keep");
  // A temporary folder set to the test's home folder is refused: the report is empty and nothing
  // is deleted.
  const test::ScopedEnvironment temp_variable("TEMP", at("home").string());
  EXPECT_EQ(clean_temp_files().value(), TempCleanReport{});
  EXPECT_TRUE(fs::exists(at("home/precious")));
}

}  // namespace
}  // namespace talvo
