/*
 * Exercises FolderWalk, whose next() hands out one regular file at a time as a WalkEntry pointer
 * and returns nullptr once the tree is done. Links below the root, pipes, sockets and devices are
 * never yielded, while a link given as the root is followed and keeps its own path. WalkOptions
 * adds two controls: a leave_out test, asked for the root, folders and files alike, and a
 * max_depth that counts the root as zero. The helpers below collect the paths of a whole walk and
 * turn them into a set relative to the tree, so most checks ignore order.
 */
#include "platform/walk/folder_walk.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/temp_folder.h"

namespace talvo::platform {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;

// Copies each path out of its entry, since the entries belong to the local walk, which is
// destroyed when the function returns.
std::vector<std::string> walk_all(const std::string& root, WalkOptions options = {}) {
  std::vector<std::string> files;
  FolderWalk walk(root, std::move(options));
  while (const WalkEntry* file = walk.next()) files.emplace_back(file->path);
  return files;
}

WalkOptions to_depth(std::size_t depth) {
  WalkOptions options;
  options.max_depth = depth;
  return options;
}

// Relative paths are worked out from the strings alone, without touching the disk, and gathered in
// a set so the walk order does not matter.
std::set<std::string> relative_set(const std::vector<std::string>& files, const fs::path& root) {
  std::set<std::string> relative;
  for (const std::string& file : files) relative.insert(fs::path(file).lexically_relative(root));
  return relative;
}

class FolderWalkTree : public testing::Test {
 protected:
  std::set<std::string> walked(WalkOptions options = {}) const {
    return relative_set(walk_all(tree.path().native(), std::move(options)), tree.path());
  }
  std::string at(std::string_view relative) const { return (tree / relative).native(); }

  TempFolder tree;
};

// Six entries sit next to three plain files: a loop back to the root, a link to another tree, a
// link to a file, a dangling link, a pipe and a socket. Only the three plain files may come out.
TEST_F(FolderWalkTree, YieldsRegularFilesOnlyAndNeverFollowsLinks) {
  tree.write("a", "1");
  tree.write("sub/b", "2");
  tree.write("sub/deeper/c", "3");
  TempFolder outside;
  outside.write("o", "4");
  fs::create_directory_symlink(tree.path(), at("sub/loop"));
  fs::create_directory_symlink(outside.path(), at("outside-link"));
  fs::create_symlink(at("a"), at("file-link"));
  fs::create_symlink(at("gone"), at("dangling"));
  ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0600), 0);

  // Binding a Unix socket leaves a socket file at that path for the walk to meet.
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = at("sock");
  // sun_path is a fixed-size array, so a temp path too long for it would not fit.
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socket_path.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  EXPECT_EQ(walked(), (std::set<std::string>{"a", "sub/b", "sub/deeper/c"}));
  ::close(listener);
}

TEST_F(FolderWalkTree, DevicesAreNotYielded) {
  tree.write("a", "1");
  // Making a device node needs privilege; without it the case is skipped rather than failed.
  if (::mknod(at("null").c_str(), S_IFCHR | 0600, ::makedev(1, 3)) != 0) {
    GTEST_SKIP() << "no right to make a device node here";
  }
  EXPECT_EQ(walked(), (std::set<std::string>{"a"}));
}

TEST_F(FolderWalkTree, EntersEachFolderWhereItIsMet) {
  for (const char* folder : {"a", "b", "c", "d"}) {
    for (const char* file : {"1", "2", "3"}) tree.write(std::string(folder) + "/x/" + file, "x");
  }
  // Once the walk leaves a folder it never comes back to it.
  std::vector<std::string> order;
  for (const std::string& file : walk_all(tree.path().native())) {
    // Takes the first component of each path, so "c/x/2" gives "c".
    const std::string top = *fs::path(file).lexically_relative(tree.path()).begin();
    // An entry is added only when the top folder changes. A walk that came back to "a" after "b"
    // would record "a" twice, and the sorted list would then differ from the four names.
    if (order.empty() || order.back() != top) order.push_back(top);
  }
  std::sort(order.begin(), order.end());
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST_F(FolderWalkTree, LeftOutFoldersAreNotEntered) {
  tree.write("keep/a", "1");
  tree.write("skip/b", "2");
  tree.write("keep/skip/c", "3");
  std::set<std::string> asked;
  WalkOptions options;
  // Records every name asked about and refuses any folder called skip, both at the top and inside
  // keep.
  options.leave_out = [&](const WalkEntry& entry) {
    asked.insert(std::string(entry.name));
    return entry.is_folder() && entry.name == "skip";
  };
  // c is never reached and b is never asked about, since neither skipped folder is entered.
  EXPECT_EQ(walked(std::move(options)), (std::set<std::string>{"keep/a"}));
  // The root is asked too, and the files.
  EXPECT_EQ(asked, (std::set<std::string>{tree.path().filename().native(), "keep", "skip", "a"}));
}

TEST_F(FolderWalkTree, LeftOutRootYieldsNothing) {
  tree.write("a", "1");
  WalkOptions options;
  // Refusing depth 0 refuses the root itself, so nothing below it is read.
  options.leave_out = [](const WalkEntry& entry) { return entry.depth == 0; };
  EXPECT_TRUE(walked(std::move(options)).empty());
}

TEST_F(FolderWalkTree, DepthLimitCountsTheRootAsZero) {
  tree.write("a", "1");
  tree.write("s/b", "2");
  tree.write("s/t/c", "3");
  const auto with_depth = [&](std::size_t depth) { return walked(to_depth(depth)); };
  // With depth 1 only a, at depth 1, is within reach; s/b is at depth 2 and s/t/c at depth 3.
  EXPECT_TRUE(with_depth(0).empty());
  EXPECT_EQ(with_depth(1), (std::set<std::string>{"a"}));
  EXPECT_EQ(with_depth(2), (std::set<std::string>{"a", "s/b"}));
  EXPECT_EQ(with_depth(3), (std::set<std::string>{"a", "s/b", "s/t/c"}));
}

TEST_F(FolderWalkTree, GivesDepthAndNameOfEachEntry) {
  tree.write("s/t/c", "3");
  FolderWalk walk(tree.path().native(), {});
  const WalkEntry* file = walk.next();
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->path, at("s/t/c"));
  EXPECT_EQ(file->name, "c");
  // Depth counts one per folder below the root plus one for the file: s, t and c give 3.
  EXPECT_EQ(file->depth, 3u);
  EXPECT_EQ(file->kind, EntryKind::file);
  EXPECT_EQ(walk.next(), nullptr);
}

TEST_F(FolderWalkTree, RootWrittenWithTrailingSlashGivesSinglySeparatedPaths) {
  tree.write("a", "1");
  // The trailing slash is not doubled in the yielded paths.
  EXPECT_EQ(walk_all(tree.path().native() + "/"), std::vector<std::string>{at("a")});
}

TEST_F(FolderWalkTree, RootLinkIsFollowed) {
  tree.write("real/a", "1");
  fs::create_directory_symlink(at("real"), at("link"));
  // Yielded paths keep the link's name rather than the target's.
  EXPECT_EQ(walk_all(at("link")), std::vector<std::string>{at("link") + "/a"});
}

TEST_F(FolderWalkTree, NamesThatAreNotUtf8AreYieldedAsBytes) {
  // The raw bytes come back unchanged in both the folder name and the file name.
  tree.write("d\xff/e\xfe", "1");
  EXPECT_EQ(walked(), (std::set<std::string>{"d\xff/e\xfe"}));
}

TEST_F(FolderWalkTree, TreesDeeperThanTheOpenFolderLimitAreWalkedWhole) {
  std::string deep;
  std::set<std::string> expected;
  // Two files at each of 100 levels, 200 in all, go far deeper than the folders a walk keeps open.
  for (int level = 0; level < 100; ++level) {
    deep += "d/";
    tree.write(deep + "f", "x");
    tree.write(deep + "g", "x");
    expected.insert(deep + "f");
    expected.insert(deep + "g");
  }
  EXPECT_EQ(walked(), expected);
}

TEST_F(FolderWalkTree, VanishedFoldersAreDroppedAndTheWalkGoesOn) {
  for (const char* folder : {"a", "b", "c", "d"}) {
    for (const char* file : {"1", "2"}) tree.write(std::string(folder) + "/" + file, "x");
  }
  FolderWalk walk(tree.path().native(), {});
  const WalkEntry* first = walk.next();
  ASSERT_NE(first, nullptr);
  // This is the folder holding the first file, which the walk is reading.
  const std::string current = fs::path(first->path).parent_path().filename();
  // Of the folders not visited yet, one stays and the others vanish; the
  // folder being read vanishes too.
  std::string kept;
  // The first other folder is kept; the rest, and then the current one, are removed while the walk
  // is paused between entries.
  for (const char* folder : {"a", "b", "c", "d"}) {
    if (folder == current) continue;
    if (kept.empty()) {
      kept = folder;
    } else {
      fs::remove_all(tree / folder);
    }
  }
  fs::remove_all(tree / current);
  std::set<std::string> rest;
  while (const WalkEntry* file = walk.next()) {
    // Names of the folder being read may already have been listed.
    const std::string relative = fs::path(file->path).lexically_relative(tree.path());
    // Entries of the current folder are ignored, since some of its names were already listed
    // before it vanished.
    if (!relative.starts_with(current + "/")) rest.insert(relative);
  }
  EXPECT_EQ(rest, (std::set<std::string>{kept + "/1", kept + "/2"}));
}

TEST(FolderWalkPseudo, KernelFileSystemsAreNotEntered) {
  // /proc/self is a link; as a root it is followed, and its target inside /proc still yields
  // nothing.
  for (const char* root : {"/proc", "/sys", "/proc/self"}) {
    EXPECT_TRUE(walk_all(root).empty()) << root;
  }
  // From / down to depth 2, nothing under /proc or /sys may show.
  for (const std::string& file : walk_all("/", to_depth(2))) {
    EXPECT_FALSE(file.starts_with("/proc/") || file.starts_with("/sys/")) << file;
  }
}

TEST(FolderWalkMissing, MissingOrFileRootYieldsNothing) {
  TempFolder folder;
  const auto file = folder.write("f", "x");
  // A missing root and a root that is a plain file both give an empty walk.
  EXPECT_TRUE(walk_all((folder / "missing").native()).empty());
  EXPECT_TRUE(walk_all(file.native()).empty());
}

}  // namespace
}  // namespace talvo::platform
