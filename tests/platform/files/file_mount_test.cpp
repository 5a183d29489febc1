// The one test of "another file system", and the two walks that use it, on
// mounts made in the case's own mount namespace (the program's WRAPPER): a
// bind mount of a folder of the same disk is another file system too.

#include "platform/files/file_mount.h"

#include <fcntl.h>
#include <sys/mount.h>

#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "kit/temp_folder.h"
#include "platform/files/file_write.h"
#include "platform/files/folder_opener.h"
#include "platform/walk/folder_walk.h"
#include "platform/walk/tree_walk.h"

namespace talvo::platform {
namespace {

namespace fs = std::filesystem;

// tree/plain, tree/bound (a bind mount of a folder beside the tree, on the
// same disk) and tree/tmpfs (a file system of its own), each holding one file.
class MountBoundary : public testing::Test {
 protected:
  void SetUp() override {
    tree.write("top.txt", "x");
    tree.write("plain/plain.txt", "x");
    shared.write("shared.txt", "x");
    fs::create_directories(tree / "bound");
    fs::create_directories(tree / "tmpfs");
    if (::mount(shared.path().c_str(), (tree / "bound").c_str(), nullptr, MS_BIND, nullptr) != 0) {
      FAIL() << "bind mount refused: this program runs in a private mount namespace as root";
    }
    bound = true;
    ASSERT_EQ(::mount("none", (tree / "tmpfs").c_str(), "tmpfs", 0, nullptr), 0);
    tmpfs = true;
    tree.write("tmpfs/own.txt", "x");
  }

  void TearDown() override {
    if (tmpfs) ::umount2((tree / "tmpfs").c_str(), MNT_DETACH);
    if (bound) ::umount2((tree / "bound").c_str(), MNT_DETACH);
  }

  Descriptor open(const std::string& relative) const {
    return std::move(*open_folder(kWorkingFolder, (tree / relative).native()));
  }

  test::TempFolder shared;
  test::TempFolder tree;
  bool bound = false;
  bool tmpfs = false;
};

TEST_F(MountBoundary, AMountPointIsAnotherFileSystemAndASubfolderIsNot) {
  const Descriptor top = open(".");
  EXPECT_FALSE(is_other_file_system(top.get(), open("plain").get()));
  EXPECT_TRUE(is_other_file_system(top.get(), open("bound").get())) << "same disk, other mount";
  EXPECT_TRUE(is_other_file_system(top.get(), open("tmpfs").get()));
  EXPECT_TRUE(mount_id_of(top.get()));
}

TEST_F(MountBoundary, NeitherWalkEntersAnotherFileSystem) {
  std::set<std::string> folder_walk_files;
  WalkOptions options;
  options.one_file_system = true;
  FolderWalk walk(tree.path().native(), std::move(options));
  while (const WalkEntry* entry = walk.next()) folder_walk_files.emplace(entry->below_root);
  EXPECT_EQ(folder_walk_files, (std::set<std::string>{"plain/plain.txt", "top.txt"}));

  std::set<std::string> tree_walk_files;
  const Descriptor top = open(".");
  const TreeWalkMisses missed =
      walk_tree(top, tree.path().native(),
                {.take = [](const TreeEntry&) { return true; },
                 .entry = [&](const TreeEntry& entry) { tree_walk_files.emplace(entry.name); },
                 .folder_done = [](const TreeEntry&) {}});
  EXPECT_EQ(tree_walk_files, (std::set<std::string>{"plain.txt", "top.txt"}));
  EXPECT_EQ(missed, TreeWalkMisses{}) << "a mount point is left alone, not missed";
}

// A file bound over another of the same disk (as a container's /etc/hosts) is
// written over its own inode, so the bind mount keeps showing it.
TEST_F(MountBoundary, AFileBoundFromTheSameDiskIsWrittenInPlace) {
  const fs::path file = tree.write("hosts", "old\n");
  ASSERT_EQ(
      ::mount((shared.path() / "shared.txt").c_str(), file.c_str(), nullptr, MS_BIND, nullptr), 0);
  ASSERT_TRUE(write_file(file, "new\n", {.in_place_when_mounted = true}));
  ::umount2(file.c_str(), MNT_DETACH);
  EXPECT_EQ(test::read_file(shared.path() / "shared.txt"), "new\n");
  EXPECT_EQ(test::read_file(file), "old\n");
}

}  // namespace
}  // namespace talvo::platform
