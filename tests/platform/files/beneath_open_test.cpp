// Opening below a folder handle: no link is followed at any depth, and
// nothing outside the folder is ever reached.

#include "platform/files/beneath_open.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "kit/temp_folder.h"
#include "platform/files/folder_opener.h"

namespace talvo::platform {
namespace {

namespace fs = std::filesystem;

// Folder flags with the beneath policy. They are used only by OpenFolderBeneath below, where a
// link on the path makes open_folder fail with ELOOP.
constexpr FolderFlags kBeneath{.policy = FolderPolicy::beneath};

// One row of the table: a path below the fixture's inside folder and the errno that
// open_file_beneath must give for it.
struct BeneathCase {
  std::string name;
  std::string relative;
  int error;  // 0: opened
};

// Lets gtest print a parameter as its case name instead of dumping the struct's bytes.
void PrintTo(const BeneathCase& c, std::ostream* out) {
  *out << c.name;
}

class OpenBeneath : public testing::TestWithParam<BeneathCase> {
 protected:
  // inside/a/b/c/d/e/f.txt, links to an outside tree at depth 1 and 5 and in
  // a file's place, a FIFO and a folder.
  void SetUp() override {
    outside.write("f.txt", "dehors");
    outside.write("b/c/d/e/f.txt", "dehors");
    inside.write("a/b/c/d/e/f.txt", "dedans");
    inside.write("plain.txt", "dedans");
    // link1 leads to the whole outside tree, and outside holds an f.txt. So link1/f.txt names a
    // real file, and its ELOOP can come only from the link.
    fs::create_directory_symlink(outside.path(), inside / "link1");
    // a/b/c/d must exist before link5 is made in it. Outside's b/c/d/e/f.txt makes
    // a/b/c/d/link5/b/c/d/e/f.txt resolve to a real file.
    fs::create_directories(inside / "a/b/c/d");
    fs::create_directory_symlink(outside.path(), inside / "a/b/c/d/link5");
    // The last part of this name is a link to a regular file, so the refusal falls on the file's
    // own place.
    fs::create_symlink(outside / "f.txt", inside / "file_link.txt");
    // The FIFO has no writer, so a plain open of it could block. The Fifo case expects a refusal
    // instead.
    ASSERT_EQ(::mkfifo((inside / "pipe").c_str(), 0600), 0);
  }

  test::TempFolder outside;
  test::TempFolder inside;
};

TEST_P(OpenBeneath, OpensOnlyRegularFilesReachedWithoutALink) {
  // Every relative path in the table is resolved against this handle to the inside folder.
  std::expected<Descriptor, int> root = open_folder(kWorkingFolder, inside.path().native());
  ASSERT_TRUE(root);
  const auto opened = open_file_beneath(root->get(), GetParam().relative);
  if (GetParam().error == 0) {
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_TRUE(opened->file.valid());
    // On success, name is the last part of the path. folders runs from the root's identity at the
    // front to the file's parent at the back. For a/b/c/d/e/f.txt, front is inside and back is
    // inside/a/b/c/d/e.
    EXPECT_EQ(opened->name, fs::path(GetParam().relative).filename().native());
    EXPECT_EQ(opened->folders.front(), identity_of(inside.path()));
    EXPECT_EQ(opened->folders.back(), identity_of((inside / GetParam().relative).parent_path()));
  } else {
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), GetParam().error);
  }
}

// '..', '.', an empty part and a leading '/' each give ENOENT rather than being resolved. A FIFO
// and a folder both give EISDIR.
INSTANTIATE_TEST_SUITE_P(
    Table, OpenBeneath,
    testing::Values(BeneathCase{"Plain", "plain.txt", 0}, BeneathCase{"Deep", "a/b/c/d/e/f.txt", 0},
                    BeneathCase{"LinkAtDepthOne", "link1/f.txt", ELOOP},
                    BeneathCase{"LinkAtDepthFive", "a/b/c/d/link5/b/c/d/e/f.txt", ELOOP},
                    BeneathCase{"LinkInTheFilesPlace", "file_link.txt", ELOOP},
                    BeneathCase{"FileInAFoldersPlace", "plain.txt/f.txt", ENOTDIR},
                    BeneathCase{"Climbing", "a/../plain.txt", ENOENT},
                    BeneathCase{"Dot", "./plain.txt", ENOENT},
                    BeneathCase{"EmptyName", "a//b", ENOENT},
                    BeneathCase{"Absolute", "/etc/hostname", ENOENT},
                    BeneathCase{"Missing", "a/missing.txt", ENOENT},
                    BeneathCase{"Fifo", "pipe", EISDIR}, BeneathCase{"Folder", "a", EISDIR}),
    test::CaseName());

TEST(OpenFolderBeneath, TheFolderItselfOrOneBelowWithoutALink) {
  test::TempFolder outside;
  test::TempFolder inside;
  fs::create_directories(inside / "a/b");
  fs::create_directory_symlink(outside.path(), inside / "a/link");
  std::expected<Descriptor, int> root = open_folder(kWorkingFolder, inside.path().native());
  ASSERT_TRUE(root);
  // An empty relative path opens the root folder itself, as a new descriptor distinct from root.
  const auto itself = open_folder(root->get(), "", kBeneath);
  ASSERT_TRUE(itself);
  EXPECT_NE(itself->get(), root->get()) << "a handle of its own";
  EXPECT_TRUE(open_folder(root->get(), "a/b", kBeneath));
  // A link as the last part of a folder path is refused with ELOOP, just as one in the middle of a
  // file path is.
  const auto linked = open_folder(root->get(), "a/link", kBeneath);
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error(), ELOOP);
}

}  // namespace
}  // namespace talvo::platform
