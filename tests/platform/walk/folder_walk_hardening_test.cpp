// The walk below the open-folder limit and below PATH_MAX: folders are only
// ever opened from a handle the walk holds, so swapping a folder for a link
// never leads it outside, and no path is too long to walk.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/temp_folder.h"
#include "platform/files/file_head.h"
#include "platform/walk/folder_walk.h"

namespace talvo::platform {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;

// Deeper than the walk keeps folders open.
constexpr int kChainLevels = 40;

std::string chain(int levels) {
  std::string path;
  for (int level = 0; level < levels; ++level) path += "d/";
  return path;
}

std::string content_of(const WalkEntry& file) {
  ReadBuffer buffer;
  if (!read_file_head_kept(open_walked_file(file), 1024, buffer)) return "<unreadable>";
  return {reinterpret_cast<const char*>(buffer.bytes().data()), buffer.bytes().size()};
}

TEST(FolderWalkSwap, AncestorSwappedForALinkPastTheOpenFolderLimitLeadsNowhereOutside) {
  TempFolder tree;
  TempFolder outside;
  // Every child of "a" goes deeper than the limit: whichever comes first, the
  // walk is far below "a", whose other children are still to come, when "a"
  // is swapped for a link to a tree of the same shape outside.
  constexpr int kChildren = 6;
  for (int child = 0; child < kChildren; ++child) {
    const std::string name = "s" + std::to_string(child) + "/";
    tree.write("a/" + name + chain(kChainLevels) + "f", "inside");
    tree.write("a/" + name + "g", "inside");
    outside.write(name + chain(kChainLevels) + "f", "outside");
    outside.write(name + "g", "outside");
  }

  FolderWalk walk(tree.path().native(), {});
  bool swapped = false;
  std::multiset<std::string> contents;
  while (const WalkEntry* file = walk.next()) {
    contents.insert(content_of(*file));
    if (!swapped && file->depth > kChainLevels) {
      fs::rename(tree / "a", tree / "a.moved");
      fs::create_directory_symlink(outside.path(), tree / "a");
      swapped = true;
    }
  }

  ASSERT_TRUE(swapped);
  EXPECT_EQ(contents.count("outside"), 0u);
  // The folders met before are still walked, wherever they now are.
  EXPECT_EQ(contents.count("inside"), 2u * kChildren);
}

TEST(FolderWalkSwap, FolderSwappedForALinkBeforeItIsEnteredIsNotEntered) {
  TempFolder tree;
  TempFolder outside;
  outside.write("secret", "outside");
  for (const char* name : {"a", "b", "c"}) tree.write(std::string(name) + "/f", "inside");
  FolderWalk walk(tree.path().native(), {});
  const WalkEntry* first = walk.next();
  ASSERT_NE(first, nullptr);
  std::set<std::string> contents{content_of(*first)};
  // The folders not entered yet become links to the outside tree.
  const std::string current = fs::path(first->path).parent_path().filename();
  for (const char* name : {"a", "b", "c"}) {
    if (name == current) continue;
    fs::rename(tree / name, tree / (std::string(name) + ".moved"));
    fs::create_directory_symlink(outside.path(), tree / name);
  }
  while (const WalkEntry* file = walk.next()) contents.insert(content_of(*file));
  EXPECT_EQ(contents.count("outside"), 0u);
}

// A tree too deep for whole paths, built and read one folder at a time.
class TreeBeyondPathMax : public testing::Test {
 protected:
  // Twice the folders a walk keeps open, of 71 bytes each: well past PATH_MAX.
  static constexpr int kLevels = 64;
  static constexpr int kSiblings = 4;
  static inline const std::string kChain = std::string(70, 'd');

  void SetUp() override {
    int folder = ::open(tree.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    for (int level = 0; level < kLevels && folder >= 0; ++level) {
      // Siblings listed after the chain's next folder are only reached once
      // the walk comes back up, past the open-folder limit.
      for (int sibling = 0; sibling < kSiblings; ++sibling) {
        const std::string name = "s" + std::to_string(sibling);
        ASSERT_EQ(::mkdirat(folder, name.c_str(), 0700), 0);
        const int file =
            ::openat(folder, (name + "/g").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(file, 0);
        ::close(file);
        ++expected_files;
      }
      ASSERT_EQ(::mkdirat(folder, kChain.c_str(), 0700), 0);
      const int next = ::openat(folder, kChain.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ::close(folder);
      folder = next;
    }
    ASSERT_GE(folder, 0);
    ::close(folder);
  }

  // Whole paths that long cannot be removed by name.
  void TearDown() override { (void)std::system(("rm -rf '" + tree.path().native() + "'").c_str()); }

  TempFolder tree;
  std::size_t expected_files = 0;
};

TEST_F(TreeBeyondPathMax, IsWalkedWholeAndEveryFileIsRead) {
  FolderWalk walk(tree.path().native(), {});
  std::size_t files = 0;
  std::size_t longest = 0;
  while (const WalkEntry* file = walk.next()) {
    ++files;
    longest = std::max(longest, file->path.size());
    EXPECT_NE(content_of(*file), "<unreadable>") << file->depth;
  }
  EXPECT_EQ(files, expected_files);
  EXPECT_GT(longest, static_cast<std::size_t>(PATH_MAX));
}

}  // namespace
}  // namespace talvo::platform
