#include "realtime/scannable_change.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "kit/temp_folder.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;

struct NameCase {
  std::string name;
  std::string file;
  bool scannable;
};

class ScannableNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(ScannableNameTest, NameDecides) {
  EXPECT_EQ(is_scannable_name(GetParam().file), GetParam().scannable);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ScannableNameTest,
    testing::Values(
        NameCase{"OfficeLock", "~$Rapport.docx", false},
        NameCase{"LibreOfficeLock", ".~lock.x.odt#", false},
        NameCase{"PartUpperCase", "film.MKV.part", false},
        NameCase{"ChromeDownload", "setup.exe.crdownload", false},
        NameCase{"TmpUpperCase", "notes.TMP", false}, NameCase{"FinderStore", ".DS_Store", false},
        NameCase{"Temp", "a.temp", false}, NameCase{"Partial", "b.partial", false},
        NameCase{"Download", "c.download", false}, NameCase{"OperaDownload", "d.opdownload", false},
        NameCase{"Torrent", "e.!ut", false}, NameCase{"BitComet", "f.bc!", false},
        NameCase{"OneLetter", "a", true}, NameCase{"ShortWithDot", "ab.c", true},
        NameCase{"TildeAlone", "~", true}, NameCase{"ThreeBytes", "~$a", false},
        NameCase{"EndingAlone", ".tmp", false}, NameCase{"PartInside", "x.part.docx", true},
        NameCase{"Document", "Rapport.docx", true}, NameCase{"NotUtf8", "bad\xff.tmp", true}),
    test::CaseName{});

class ScannableFileTest : public testing::Test {
 protected:
  TempFolder folder;
};

TEST_F(ScannableFileTest, OnlyNonEmptyRegularFilesPass) {
  EXPECT_TRUE(is_scannable_change(folder.write("doc.txt", "x").native()));
  EXPECT_FALSE(is_scannable_change(folder.write("empty.txt", "").native()));
  EXPECT_FALSE(is_scannable_change((folder / "missing.txt").native()));
  fs::create_directories(folder / "sub");
  EXPECT_FALSE(is_scannable_change((folder / "sub").native()));
  ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
  EXPECT_FALSE(is_scannable_change((folder / "pipe").native()));
  EXPECT_FALSE(is_scannable_change(folder.write("lock.tmp", "x").native()));
}

TEST_F(ScannableFileTest, LinksAreNotFollowed) {
  const fs::path target = folder.write("target.txt", "x");
  fs::create_symlink(target, folder / "link.txt");
  EXPECT_FALSE(is_scannable_change((folder / "link.txt").native()));
}

TEST_F(ScannableFileTest, NameThatIsNotUtf8PassesTheNameTests) {
  EXPECT_TRUE(is_scannable_change(folder.write("bad\xff\xfe.bin", "x").native()));
}

}  // namespace
}  // namespace talvo
