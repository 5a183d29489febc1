/*
 * Exercises walk_tree over real temporary trees. The walk helper opens the root, records each
 * visitor call as text relative to the root, records the depth each entry had when offered to
 * take, and keeps what the walk reports as missed. The tests cover post-order folder_done calls,
 * pruning by take and the depth limit. They also cover unreadable folders walked under another
 * effective user, a folder swapped for a link while the walk pauses, and removing entries from
 * inside the visitor.
 */
#include "platform/walk/tree_walk.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/effective_user.h"
#include "kit/temp_folder.h"
#include "kit/test_user.h"
#include "platform/base/stand_in.h"
#include "platform/files/folder_opener.h"

namespace talvo::platform {
namespace {

namespace fs = std::filesystem;

// order holds entry and folder_done calls in sequence. depth holds the depth each path had when
// offered to take, including entries take refused. missed is walk_tree's result.
struct Seen {
  std::vector<std::string> order;  // "entry x", "done x", relative to the root
  std::map<std::string, std::size_t> depth;
  TreeWalkMisses missed;
};

// An empty take accepts every entry; otherwise its answer decides whether an entry is taken, and
// for a folder whether it is entered. If the root cannot be opened relative to kWorkingFolder, the
// test is marked failed and an empty Seen comes back.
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
  if (folder) seen.missed = walk_tree(*folder, root.native(), visitor);
  return seen;
}

TEST(TreeWalk, HandsAFolderOverAfterEverythingInItAndNeverTheRoot) {
  const test::TempFolder tree;
  tree.write("a/b/c", "1");
  // The link points back at a, so following it would loop; it shows up only as an entry of its own
  // at depth 3, with nothing read under it.
  fs::create_directory_symlink(tree / "a", tree / "a/b/loop");
  const Seen seen = walk(tree.path());
  // Four calls: the two entries of a/b in any order, then a/b and a done deepest first. The root
  // itself never gets folder_done, and its children start at depth 1.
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
  // skip is refused by take, so nothing below it is reached. Folders get folder_done rather than
  // entry, so go appears only as done go.
  const Seen seen = walk(tree.path(), [](const TreeEntry& entry) { return entry.name != "skip"; });
  EXPECT_EQ(seen.order, (std::vector<std::string>{"entry go/inner", "done go"}));
}

TEST(TreeWalk, StopsEnteringPastItsDepth) {
  const test::TempFolder tree;
  fs::path deepest = tree.path();
  // The loop nests kTreeWalkMaxDepth + 1 folders named d, so the deepest sits one level past the
  // limit, with a file inside it.
  for (std::size_t level = 0; level <= kTreeWalkMaxDepth; ++level) deepest /= "d";
  fs::create_directories(deepest);
  tree.write((deepest / "file").lexically_relative(tree.path()).string(), "x");
  const Seen seen = walk(tree.path());
  // Every folder down to the limit was entered; the one past it was not, and is told of.
  EXPECT_EQ(seen.order.size(), kTreeWalkMaxDepth);
  // depth has one key per d folder: the deepest was still offered to take, but the file below it
  // was never seen.
  EXPECT_EQ(seen.depth.size(), kTreeWalkMaxDepth + 1);
  EXPECT_EQ(seen.missed.folders, 1u);
  EXPECT_EQ(seen.missed.first_reason, (deepest.native() + " dépasse 128 dossiers de profondeur"));
  // A miss from the walk's own depth limit carries no errno, so first_error stays 0 and the reason
  // only names the path.
  EXPECT_EQ(seen.missed.first_error, 0);
}

TEST(TreeWalk, AWholeTreeMissesNothing) {
  const test::TempFolder tree;
  tree.write("a/b/c", "1");
  tree.write("d", "2");
  // With nothing skipped or unreadable, the result equals a default TreeWalkMisses.
  EXPECT_EQ(walk(tree.path()).missed, TreeWalkMisses{});
}

// Folders that another user cannot read, walked as that user: what the
// walk could not see is counted, each folder once, with the first reason.
class UnreadableFolders : public testing::Test {
 protected:
  // Switching effective user needs root, so other users skip the whole fixture; the tree root gets
  // owner_all plus others_exec before own() hands it over.
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
    fs::permissions(tree.path(), fs::perms::owner_all | fs::perms::others_exec);
  }

  // The tree's folders and files, the user's own, with these modes.
  void own(const std::vector<std::pair<std::string, fs::perms>>& modes) {
    // lchown changes links themselves, not their targets. The iterator does not yield the root, so
    // the root is chowned separately below.
    for (const auto& entry : fs::recursive_directory_iterator(tree.path())) {
      ASSERT_EQ(::lchown(entry.path().c_str(), user, user), 0) << entry.path();
    }
    ASSERT_EQ(::chown(tree.path().c_str(), user, user), 0);
    // Modes are applied after ownership, so the owner bits set here are the ones that govern the
    // user during the walk.
    for (const auto& [relative, mode] : modes) fs::permissions(tree / relative, mode);
  }

  Seen walk_as_user() {
    // The effective user changes only while as_user lives and is restored when it goes out of
    // scope, after the walk returns.
    const test::ScopedEffectiveUser as_user(user);
    EXPECT_TRUE(as_user.changed());
    return walk(tree.path());
  }

  const std::uint32_t user = test::test_user();
  const test::TempFolder tree;
};

TEST_F(UnreadableFolders, AFolderThatCannotBeOpenedIsCountedWithItsReason) {
  tree.write("locked/secret", "1");
  tree.write("locked/inner/deeper", "2");
  tree.write("open/file", "3");
  // locked gets no permissions, so opening it as the user fails with EACCES. The miss names the
  // path with the system message and code, and nothing below locked is seen or counted again.
  own({{"locked", fs::perms::none}});
  const Seen seen = walk_as_user();
  EXPECT_EQ(seen.order, (std::vector<std::string>{"entry open/file", "done open"}));
  EXPECT_EQ(seen.missed,
            (TreeWalkMisses{1, (tree / "locked").native() + " : Permission refusée (os error 13)",
                            EACCES}));
}

TEST_F(UnreadableFolders, AFolderThatCanBeListedButNotLookedIntoCountsOnce) {
  tree.write("listed/a", "1");
  tree.write("listed/b", "2");
  tree.write("listed/c/d", "3");
  // owner_read lets the user list listed but not reach anything inside it. The whole folder is
  // still counted as one miss, not one per child.
  own({{"listed", fs::perms::owner_read}});
  const Seen seen = walk_as_user();
  EXPECT_EQ(seen.missed.folders, 1u);
  EXPECT_EQ(seen.missed.first_reason,
            (tree / "listed").native() + " : Permission refusée (os error 13)");
}

TEST_F(UnreadableFolders, ARootThatCannotBeListedIsCounted) {
  tree.write("a", "1");
  own({});
  // The root is opened while still readable and before the user switch. Dropping its read bit
  // afterwards makes the listing itself fail, which counts as one missed folder with EACCES.
  const auto folder = open_folder(kWorkingFolder, tree.path().native());
  ASSERT_TRUE(folder);
  fs::permissions(tree.path(), fs::perms::owner_exec);
  const test::ScopedEffectiveUser as_user(user);
  ASSERT_TRUE(as_user.changed());
  const TreeWalkMisses missed = walk_tree(*folder, tree.path().native(), TreeVisitor{});
  EXPECT_EQ(missed.folders, 1u);
  EXPECT_EQ(missed.first_error, EACCES);
}

// The test's swap, run where the walk pauses.
class SwapWhilePaused final : public TreeWalkPause {
 public:
  explicit SwapWhilePaused(std::function<void(std::string_view)> swap) : swap_(std::move(swap)) {}
  // The walk calls after_listing with a folder's path where it pauses, and the test's swap runs
  // there.
  void after_listing(std::string_view path) override { swap_(path); }

 private:
  std::function<void(std::string_view)> swap_;
};

TEST(TreeWalk, AFolderSwappedBeforeItIsEnteredIsCountedAsChanged) {
  const test::TempFolder tree;
  const test::TempFolder outside;
  tree.write("sub/a", "1");
  outside.write("victim/b", "2");
  const ScopedStandIn<TreeWalkPause> pause(
      std::make_shared<SwapWhilePaused>([&](std::string_view path) {
        if (path != (tree / "sub").native()) return;
        fs::rename(tree / "sub", outside / "moved");
        fs::create_directory_symlink(outside / "victim", tree / "sub");
      }));
  const Seen seen = walk(tree.path());
  EXPECT_TRUE(seen.order.empty()) << "nothing of the link's target";
  EXPECT_EQ(seen.missed,
            (TreeWalkMisses{1, (tree / "sub").native() + " a changé pendant le parcours", 0}));
}

TEST(TreeRemoval, RemovesLinksAsLinksAndFoldersOnlyWhenEmpty) {
  const test::TempFolder tree;
  const test::TempFolder outside;
  outside.write("kept", "x");
  // link points at a folder outside the tree; removing it as an entry must delete only the link,
  // so outside/kept survives.
  fs::create_directory_symlink(outside.path(), tree / "link");
  tree.write("full/file", "y");
  TreeVisitor visitor;
  std::vector<int> folder_errors;
  visitor.entry = [](const TreeEntry& entry) {
    if (entry.name == "link") {
      EXPECT_TRUE(remove_tree_entry(entry));
    }
  };
  // folder_done comes in post-order, so children are handled before their parent. Only full gets
  // folder_done here, since link is handled as an entry. full still holds file, so its single
  // removal fails with ENOTEMPTY, while the walk itself misses nothing.
  visitor.folder_done = [&](const TreeEntry& entry) {
    const auto removed = remove_empty_folder(entry);
    folder_errors.push_back(removed ? 0 : removed.error());
  };
  const auto folder = open_folder(kWorkingFolder, tree.path().native());
  ASSERT_TRUE(folder);
  EXPECT_EQ(walk_tree(*folder, tree.path().native(), visitor), TreeWalkMisses{});
  EXPECT_EQ(folder_errors, std::vector<int>{ENOTEMPTY});
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree / "link")));
  EXPECT_TRUE(fs::exists(outside / "kept"));
}

}  // namespace
}  // namespace talvo::platform
