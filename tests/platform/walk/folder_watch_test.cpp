/*
 * Exercises FolderWatcher, which is built with a handler and a WatcherConfig, then given trees
 * through watch_recursive. It reports changes as WatchEvents of kind create, modify, remove or
 * rescan. Events reach the handler asynchronously, so each check waits on the WatchRecorder or
 * polls with eventually instead of reading at once. The watcher follows a link only when it is a
 * root, adds folders that appear later, and keeps counts of watched folders and roots that tests
 * read back. When events are lost it reports an error, then asks for each root to be read again,
 * with not_before telling from when.
 */
#include "platform/walk/folder_watch.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "kit/eventually.h"
#include "kit/stalled_handler.h"
#include "kit/temp_folder.h"
#include "kit/watch_recorder.h"

namespace talvo::platform {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;
using test::WatchRecorder;
using Kind = WatchEventKind;

class FolderWatchTest : public testing::Test {
 protected:
  // Creates a watcher on the recorder's handler and watches the test folder. It uses EXPECT, since
  // gtest's ASSERT cannot be used in a function that returns a value.
  std::unique_ptr<FolderWatcher> start(WatcherConfig config = {}) {
    auto created = FolderWatcher::create(recorder.handler(), config);
    EXPECT_TRUE(created.has_value()) << created.error();
    EXPECT_TRUE(created.value()->watch_recursive(folder.path()).has_value());
    return std::move(*created);
  }
  std::string at(std::string_view relative) const { return (folder / relative).native(); }

  TempFolder folder;
  WatchRecorder recorder;
};

TEST_F(FolderWatchTest, ReportsCreationModificationAndRemoval) {
  auto watcher = start();
  // Writing a new file gives a create and then a modify for the same path.
  folder.write("a.txt", "one");
  EXPECT_TRUE(recorder.wait_for_path(Kind::create, at("a.txt")));
  EXPECT_TRUE(recorder.wait_for_path(Kind::modify, at("a.txt")));
  fs::remove(at("a.txt"));
  EXPECT_TRUE(recorder.wait_for_path(Kind::remove, at("a.txt")));
}

TEST_F(FolderWatchTest, RenameReportsBothNamesAsModifications) {
  folder.write("old.txt", "x");
  auto watcher = start();
  // Both the new name and the old one are reported, each as modify.
  fs::rename(at("old.txt"), at("new.txt"));
  EXPECT_TRUE(recorder.wait_for_path(Kind::modify, at("new.txt")));
  EXPECT_TRUE(recorder.wait_for_path(Kind::modify, at("old.txt")));
}

TEST_F(FolderWatchTest, WatchesFoldersThatExistedBeforeTheStart) {
  fs::create_directories(at("deep/er/still"));
  auto watcher = start();
  // The count is four folders: the root, deep, er and still.
  EXPECT_EQ(watcher->watched_folder_count(), 4u);
  folder.write("deep/er/still/f.bin", "x");
  EXPECT_TRUE(recorder.wait_for_path(Kind::modify, at("deep/er/still/f.bin")));
}

TEST_F(FolderWatchTest, NewFolderIsWatchedAndItsEarlierFilesListed) {
  auto watcher = start();
  // A tree built elsewhere and moved in: its files were written before any
  // watch could exist on it.
  TempFolder outside;
  outside.write("tree/inner/early.txt", "early");
  // The moved-in tree's early file is reported as create, though it was written before any watch
  // existed on it, and the new folders are watched for later writes.
  fs::rename(outside / "tree", at("tree"));
  EXPECT_TRUE(recorder.wait_for_path(Kind::create, at("tree/inner/early.txt")));
  folder.write("tree/inner/later.txt", "later");
  EXPECT_TRUE(recorder.wait_for_change(at("tree/inner/later.txt")));
  // A folder made after the start is watched too, including the child made right after it.
  fs::create_directories(at("fresh/sub"));
  folder.write("fresh/sub/f.txt", "x");
  EXPECT_TRUE(recorder.wait_for_change(at("fresh/sub/f.txt")));
}

TEST_F(FolderWatchTest, FolderMovedWithinTheTreeReportsItsNewPaths) {
  fs::create_directories(at("a/sub"));
  auto watcher = start();
  // After the rename, writes under b are reported under b's path.
  fs::rename(at("a"), at("b"));
  folder.write("b/sub/f.txt", "x");
  EXPECT_TRUE(recorder.wait_for_change(at("b/sub/f.txt")));
}

TEST_F(FolderWatchTest, MissingOrPlainFileIsRefused) {
  auto created = FolderWatcher::create(recorder.handler());
  ASSERT_TRUE(created.has_value());
  EXPECT_FALSE((*created)->watch_recursive(folder / "missing").has_value());
  EXPECT_FALSE((*created)->watch_recursive(folder.write("plain", "x")).has_value());
  // Refused roots are not counted.
  EXPECT_EQ((*created)->watched_root_count(), 0u);
}

TEST_F(FolderWatchTest, LinkAtTheTopIsFollowedLinksBelowAreNot) {
  TempFolder target;
  fs::create_directories(target / "inside");
  fs::create_directory_symlink(target.path(), at("link_top"));
  auto created = FolderWatcher::create(recorder.handler());
  ASSERT_TRUE(created.has_value());
  ASSERT_TRUE((*created)->watch_recursive(at("link_top")).has_value());
  // The count is two folders: the link's target and its inside folder.
  EXPECT_EQ((*created)->watched_folder_count(), 2u);

  // A link below a root is not followed. Watching the test folder, which holds link_top as a link,
  // counts only the root itself.
  fs::create_directory_symlink(target.path(), at("link_top/inside/loop"));
  auto other = start();
  EXPECT_EQ(other->watched_folder_count(), 1u);
}

TEST_F(FolderWatchTest, RenamedOrRemovedTopFolderIsNoLongerCounted) {
  TempFolder parent;
  fs::create_directories(parent / "watched/sub");
  auto created = FolderWatcher::create(recorder.handler());
  ASSERT_TRUE(created.has_value());
  ASSERT_TRUE((*created)->watch_recursive(parent / "watched").has_value());
  ASSERT_TRUE((*created)->watch_recursive(folder.path()).has_value());
  EXPECT_EQ((*created)->watched_root_count(), 2u);
  fs::rename(parent / "watched", parent / "moved");
  // Moving a root away drops it from the count, asynchronously. Removing the other root drops the
  // last one and every folder watch with it.
  EXPECT_TRUE(test::eventually([&] { return (*created)->watched_root_count() == 1; }));
  fs::remove_all(folder.path());
  EXPECT_TRUE(test::eventually([&] { return (*created)->watched_root_count() == 0; }));
  EXPECT_EQ((*created)->watched_folder_count(), 0u);
}

TEST_F(FolderWatchTest, WatchLimitIsReported) {
  for (int i = 0; i < 5; ++i) fs::create_directories(at("d" + std::to_string(i)));
  // Six folders (the root and d0 to d4) meet room for only three.
  auto watcher = start({.watch_cap = 3});
  EXPECT_EQ(watcher->watched_folder_count(), 3u);
  EXPECT_TRUE(watcher->watch_limit_reached());
  auto roomy = start();
  EXPECT_FALSE(roomy->watch_limit_reached());
}

TEST_F(FolderWatchTest, OverflowIsReportedThenTheTreesAreToBeReadAgain) {
  fs::create_directories(at("sub"));
  const WallNanos started = wall_clock_now();
  auto watcher = start();
  folder.write("first.txt", "x");
  ASSERT_TRUE(recorder.wait_for_path(Kind::modify, at("first.txt")));
  // After an overflow an error comes first, then a rescan per root carrying only the root path.
  // Its not_before lies between the time before the start and now.
  watcher->simulate_overflow();
  EXPECT_TRUE(recorder.wait_for_error());
  ASSERT_TRUE(recorder.wait_for_path(Kind::rescan, folder.path().native()));
  for (const WatchEvent& event : recorder.events()) {
    if (event.kind != Kind::rescan) continue;
    EXPECT_EQ(event.paths, std::vector<std::string>{folder.path().native()});
    EXPECT_GE(event.not_before, started);
    EXPECT_LE(event.not_before, wall_clock_now());
  }
}

// Events the kernel had queued before this many more came in.
TEST_F(FolderWatchTest, AfterAStallTheRescanReachesBackToTheLastMomentEverythingWasRead) {
  // Skips when the kernel's queue is so long that overflowing it would take too many files.
  const std::optional<std::size_t> queue = test::kernel_queue_length();
  ASSERT_TRUE(queue);
  if (*queue > 100'000) GTEST_SKIP() << "the kernel queue is too long to overflow here";
  test::StalledHandler stall;
  WatcherConfig config;
  // The watcher's clock runs 3 s ahead once skew is set, so a rescan stamped from this clock after
  // the stall would land past storm_began.
  config.wall_clock = [&] { return wall_clock_now() + stall.skew.load(); };
  // Every result waits in hold_here while the stall is on, so the kernel queue fills in the
  // meantime.
  auto created = FolderWatcher::create(
      [&stall, inner = recorder.handler()](const WatchResult& result) {
        stall.hold_here();
        inner(result);
      },
      config);
  ASSERT_TRUE(created) << created.error();
  auto watcher = std::move(*created);
  ASSERT_TRUE(watcher->watch_recursive(folder.path()));

  // The first event parks the handler.
  folder.write("declencheur.txt", "x");
  stall.wait_until_stalled();
  const WallNanos storm_began = wall_clock_now();
  // Three events a file: the queue is full long before the last one.
  for (std::size_t i = 0; i < *queue / 2; ++i) folder.write("f" + std::to_string(i), "x");
  // queue/2 files at three events each make 1.5 times the queue: a queue of 16384 gives 8192 files
  // and 24576 events. The skew is set before the release, so the stamps taken afterwards run
  // ahead.
  stall.skew = std::chrono::nanoseconds(std::chrono::seconds(3)).count();
  stall.release();

  ASSERT_TRUE(recorder.wait_for_error());
  ASSERT_TRUE(recorder.wait_for_path(Kind::rescan, folder.path().native()));
  for (const WatchEvent& event : recorder.events()) {
    if (event.kind != Kind::rescan) continue;
    // not_before must stay at or before storm_began, the last moment all events had been handed
    // on.
    EXPECT_LE(event.not_before, storm_began) << "files written during the stall are left out";
  }
}

TEST_F(FolderWatchTest, AHandlerThatDropsItsWatcherIsNotCalledAgain) {
  std::mutex mutex;
  std::unique_ptr<FolderWatcher> watcher;
  std::atomic<bool> dropped{false};
  std::atomic<int> calls_after_drop{0};
  // Goes with the handler: expired once the watcher's state is gone.
  auto token = std::make_shared<int>(0);
  const std::weak_ptr<int> handler_alive = token;
  // The handler takes the watcher out under the mutex and destroys it from within its own call;
  // later events of the same batch must not reach it.
  auto created = FolderWatcher::create([&, token = std::move(token)](const WatchResult&) {
    if (dropped) {
      ++calls_after_drop;
      return;
    }
    std::unique_ptr<FolderWatcher> own;
    {
      std::lock_guard lock(mutex);
      own = std::move(watcher);
    }
    own.reset();
    dropped = true;
  });
  ASSERT_TRUE(created) << created.error();
  ASSERT_TRUE((*created)->watch_recursive(folder.path()));
  {
    std::lock_guard lock(mutex);
    watcher = std::move(*created);
  }
  // Many events in one batch: the drop comes in the middle of it.
  for (int i = 0; i < 20; ++i) folder.write("f" + std::to_string(i), "x");
  ASSERT_TRUE(test::eventually([&] { return dropped.load(); }));
  // The handler itself is destroyed, releasing token, once the watcher's state is gone.
  ASSERT_TRUE(test::eventually([&] { return handler_alive.expired(); }));
  // Zero means no call came after the drop.
  EXPECT_EQ(calls_after_drop, 0);
}

TEST_F(FolderWatchTest, NamesThatAreNotUtf8KeepTheirBytes) {
  auto watcher = start();
  // Bytes that are not UTF-8 are kept as they are in the reported path.
  const std::string name = "bad\xff\xfe.txt";
  folder.write(name, "x");
  EXPECT_TRUE(recorder.wait_for_path(Kind::create, at(name)));
}

}  // namespace
}  // namespace talvo::platform
