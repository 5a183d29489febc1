/*
 * Checks which changed files the realtime watcher accepts for scanning. A parametrised table runs
 * is_scannable_name on bare names. A fixture opens real files below a temporary watched folder
 * through open_settled_file. That second path adds checks the name alone cannot make: file kind,
 * size, links and where the file sits relative to its watched folder.
 */
#include "realtime/scannable_change.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "kit/temp_folder.h"
#include "platform/files/file_identity.h"
#include "realtime/settled_file.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;

// One row of the name table: `name` labels the generated test through test::CaseName, `file` is
// the name checked and `scannable` the expected answer.
struct NameCase {
  std::string name;
  std::string file;
  bool scannable;
};

class ScannableNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(ScannableNameTest, NameDecides) {
  EXPECT_EQ(is_scannable_name(GetParam().file), GetParam().scannable);
}

// Lock, temporary and download endings are refused whatever their case ("film.MKV.part",
// "notes.TMP"). An ending counts only at the very end, so "x.part.docx" passes. A name that is
// nothing but an ending (".tmp") is refused. "a" and "~" pass while "~$a" does not. A name that is
// not valid UTF-8 passes even with a .tmp ending.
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
  // Keeps only whether open_settled_file found a file. `roots` is dereferenced, so
  // WatchRoots::open must have succeeded.
  bool opens(const fs::path& path) const {
    return open_settled_file(*roots, path.native()).has_value();
  }

  TempFolder folder;
  // Members initialise in declaration order, so `folder` exists before its path becomes the single
  // watched root.
  std::shared_ptr<const WatchRoots> roots = WatchRoots::open({folder.path().native()});
};

// Only a non-empty regular file is accepted. An empty file, a missing path, a folder and a FIFO
// are all refused. "lock.tmp" has content and is still refused by its name. The mkfifo result is
// asserted because the FIFO check means nothing if the pipe was never made.
TEST_F(ScannableFileTest, OnlyNonEmptyRegularFilesPass) {
  EXPECT_TRUE(opens(folder.write("doc.txt", "x")));
  EXPECT_FALSE(opens(folder.write("empty.txt", "")));
  EXPECT_FALSE(opens(folder / "missing.txt"));
  fs::create_directories(folder / "sub");
  EXPECT_FALSE(opens(folder / "sub"));
  ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
  EXPECT_FALSE(opens(folder / "pipe"));
  EXPECT_FALSE(opens(folder.write("lock.tmp", "x")));
}

// A symlink is refused even though it leads to an acceptable regular file in the same folder.
TEST_F(ScannableFileTest, LinksAreNotFollowed) {
  const fs::path target = folder.write("target.txt", "x");
  fs::create_symlink(target, folder / "link.txt");
  EXPECT_FALSE(opens(folder / "link.txt"));
}

TEST_F(ScannableFileTest, NameThatIsNotUtf8PassesTheNameTests) {
  EXPECT_TRUE(opens(folder.write("bad\xff\xfe.bin", "x")));
}

// For root/a/b/doc.txt, `found` holds the root, the relative path "a/b/doc.txt" and the file's
// inode. `folders` lists the identities of root, a and a/b, from the root down to the direct
// parent. A path outside every root is refused. So is a path spelled with "..", even though it
// reaches the same file.
TEST_F(ScannableFileTest, WhatIsOpenedIsTheFileBelowItsWatchedFolder) {
  const fs::path path = folder.write("a/b/doc.txt", "x");
  const std::optional<SettledFile> file = open_settled_file(*roots, path.native());
  ASSERT_TRUE(file);
  EXPECT_EQ(file->path, path.native());
  EXPECT_EQ(file->found.root, folder.path().native());
  EXPECT_EQ(file->found.below_root, "a/b/doc.txt");
  EXPECT_EQ(file->found.inode, platform::identity_of(path)->inode);
  EXPECT_EQ(file->folders,
            (std::vector<platform::FileIdentity>{*platform::identity_of(folder.path()),
                                                 *platform::identity_of(folder / "a"),
                                                 *platform::identity_of(folder / "a/b")}));
  EXPECT_FALSE(open_settled_file(*roots, "/elsewhere/doc.txt")) << "outside the watched folders";
  EXPECT_FALSE(open_settled_file(*roots, (folder / "a/../a/b/doc.txt").native()));
}

}  // namespace
}  // namespace talvo
