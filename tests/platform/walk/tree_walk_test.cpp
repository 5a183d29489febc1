#include "platform/walk/tree_walk.h"

#include <cerrno>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/temp_folder.h"
#include "platform/files/folder_opener.h"

namespace talvo::platform {
namespace {

namespace fs = std::filesystem;

struct Seen {
  std::vector<std::string> order;  // "entry x", "done x", relative to the root
  std::map<std::string, std::size_t> depth;
};

Seen walk(const fs::path& root, const std::function<bool(const TreeEntry&)>& take = {}) {
  Seen seen;
  const auto relative = [&](const TreeEntry& entry) {
    return fs::path(std::string(entry.path)).lexically_relative(root).string();
  };
  TreeVisitor visitor;
  visitor.take = [&](const TreeEntry& entry) {
    seen.depth[relative(entry)] = entry.depth;
    return !take || take(entry);
  };
  visitor.entry = [&](const TreeEntry& entry) { seen.order.push_back("entry " + relative(entry)); };
  visitor.folder_done = [&](const TreeEntry& entry) {
    EXPECT_EQ(entry.kind, EntryKind::folder);
    seen.order.push_back("done " + relative(entry));
  };
  const auto folder = open_folder(kWorkingFolder, root.native());
  EXPECT_TRUE(folder);
  if (folder) walk_tree(*folder, root.native(), visitor);
  return seen;
}

TEST(TreeWalk, HandsAFolderOverAfterEverythingInItAndNeverTheRoot) {
  const test::TempFolder tree;
  tree.write("a/b/c", "1");
  fs::create_directory_symlink(tree / "a", tree / "a/b/loop");
  const Seen seen = walk(tree.path());
  ASSERT_EQ(seen.order.size(), 4u);
  EXPECT_EQ(seen.order[2], "done a/b");
  EXPECT_EQ(seen.order[3], "done a");
  EXPECT_EQ((std::set<std::string>{seen.order[0], seen.order[1]}),
            (std::set<std::string>{"entry a/b/c", "entry a/b/loop"}));
  EXPECT_EQ(seen.depth, (std::map<std::string, std::size_t>{
                            {"a", 1}, {"a/b", 2}, {"a/b/c", 3}, {"a/b/loop", 3}}));
}

TEST(TreeWalk, AFolderNotTakenIsNotEntered) {
  const test::TempFolder tree;
  tree.write("skip/inner", "1");
  tree.write("go/inner", "2");
  const Seen seen = walk(tree.path(), [](const TreeEntry& entry) { return entry.name != "skip"; });
  EXPECT_EQ(seen.order, (std::vector<std::string>{"entry go/inner", "done go"}));
}

TEST(TreeWalk, StopsEnteringPastItsDepth) {
  const test::TempFolder tree;
  fs::path deepest = tree.path();
  for (std::size_t level = 0; level <= kTreeWalkMaxDepth; ++level) deepest /= "d";
  fs::create_directories(deepest);
  tree.write((deepest / "file").lexically_relative(tree.path()).string(), "x");
  const Seen seen = walk(tree.path());
  // Every folder down to the limit was entered; the one past it was not.
  EXPECT_EQ(seen.order.size(), kTreeWalkMaxDepth);
  EXPECT_EQ(seen.depth.size(), kTreeWalkMaxDepth + 1);
}

TEST(TreeRemoval, RemovesLinksAsLinksAndFoldersOnlyWhenEmpty) {
  const test::TempFolder tree;
  const test::TempFolder outside;
  outside.write("kept", "x");
  fs::create_directory_symlink(outside.path(), tree / "link");
  tree.write("full/file", "y");
  TreeVisitor visitor;
  std::vector<int> folder_errors;
  visitor.entry = [](const TreeEntry& entry) {
    if (entry.name == "link") {
      EXPECT_TRUE(remove_tree_entry(entry));
    }
  };
  visitor.folder_done = [&](const TreeEntry& entry) {
    const auto removed = remove_empty_folder(entry);
    folder_errors.push_back(removed ? 0 : removed.error());
  };
  const auto folder = open_folder(kWorkingFolder, tree.path().native());
  ASSERT_TRUE(folder);
  walk_tree(*folder, tree.path().native(), visitor);
  EXPECT_EQ(folder_errors, std::vector<int>{ENOTEMPTY});
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree / "link")));
  EXPECT_TRUE(fs::exists(outside / "kept"));
}

}  // namespace
}  // namespace talvo::platform
