#include "realtime/folder_backlog.h"

#include <gtest/gtest.h>

#include "kit/temp_folder.h"

namespace talvo {
namespace {

using namespace std::chrono_literals;
using Instant = FolderBacklog::Clock::time_point;

class FolderBacklogTest : public testing::Test {
 protected:
  std::string at(std::string_view relative) const { return (first / relative).native(); }
  const WatchRoot* root(std::size_t index) const { return &roots->roots()[index]; }

  test::TempFolder first;
  test::TempFolder second;
  std::shared_ptr<const WatchRoots> roots =
      WatchRoots::open({first.path().native(), second.path().native()});
  FolderBacklog backlog{roots};
};

TEST_F(FolderBacklogTest, KeepsTheFolderOfAChangeAndCoversWhatLiesBelowIt) {
  EXPECT_TRUE(backlog.add(at("a/b/f.txt"), false, 30));
  EXPECT_EQ(backlog.folders(), (std::vector<BacklogFolder>{{root(0), "a/b"}}));
  EXPECT_TRUE(backlog.covers(at("a/b/g.txt")));
  EXPECT_TRUE(backlog.covers(at("a/b/c/h.txt")));
  EXPECT_FALSE(backlog.covers(at("a/bc/h.txt")));
  EXPECT_FALSE(backlog.covers(at("a/h.txt")));
  EXPECT_FALSE(backlog.covers((second / "a/b/g.txt").native()));
  EXPECT_FALSE(backlog.add("/elsewhere/f.txt", false, 10)) << "outside every watched folder";
  EXPECT_EQ(backlog.since(), 30);
}

TEST_F(FolderBacklogTest, AFolderAboveTakesThePlaceOfThoseBelow) {
  backlog.add(at("a/b/f"), false, 50);
  backlog.add(at("a/c/f"), false, 40);
  backlog.add(at("a"), true, 60);
  backlog.add(at("a/d/f"), false, 70);
  EXPECT_EQ(backlog.folders(), (std::vector<BacklogFolder>{{root(0), "a"}}));
  EXPECT_EQ(backlog.since(), 40);
  backlog.add(at("x"), false, 0);
  EXPECT_EQ(backlog.folders(), (std::vector<BacklogFolder>{{root(0), ""}}));
  EXPECT_EQ(backlog.since(), 0) << "a change of unknown age";
}

TEST_F(FolderBacklogTest, PastTheLimitFoldersMergeUpwardsNeverAboveTheirWatchedFolder) {
  std::vector<std::string> changed;
  for (std::size_t i = 0; i <= kBacklogFolderLimit; ++i) {
    changed.push_back(at("p/q" + std::to_string(i) + "/r/f.txt"));
    backlog.add(changed.back(), false, 5);
  }
  changed.push_back((second / "s/t/f.txt").native());
  backlog.add(changed.back(), false, 5);
  EXPECT_LE(backlog.folders().size(), kBacklogFolderLimit);
  for (const std::string& path : changed) EXPECT_TRUE(backlog.covers(path)) << path;
  EXPECT_FALSE(backlog.covers(at("other/f.txt")));

  // Only the watched folders themselves are left at the end: never their parents.
  for (std::size_t i = 0; i < 10 * kBacklogFolderLimit; ++i) {
    backlog.add(at("w" + std::to_string(i) + "/f"), false, 5);
    backlog.add((second / ("w" + std::to_string(i)) / "f").native(), false, 5);
  }
  EXPECT_EQ(backlog.folders(), (std::vector<BacklogFolder>{{root(0), ""}, {root(1), ""}}));
}

TEST_F(FolderBacklogTest, DueOnceQuietOrOnceItsFirstChangeIsTooOld) {
  const Instant start = Instant() + 1h;
  EXPECT_FALSE(backlog.due(start, 1200ms, 10s)) << "nothing kept";
  backlog.add(at("a/f"), false, 5);
  backlog.touch(start);
  EXPECT_FALSE(backlog.due(start + 1199ms, 1200ms, 10s));
  EXPECT_TRUE(backlog.due(start + 1200ms, 1200ms, 10s));
  for (auto at_time = start; at_time <= start + 8s; at_time += 1s) {
    backlog.touch(at_time);
    EXPECT_FALSE(backlog.due(at_time + 1s, 1200ms, 10s));
  }
  backlog.touch(start + 9s);
  EXPECT_TRUE(backlog.due(start + 10s, 1200ms, 10s)) << "changes kept coming for 10 s";

  const FolderBacklog::Taken taken = backlog.take();
  EXPECT_EQ(taken.folders, (std::vector<BacklogFolder>{{root(0), "a"}}));
  EXPECT_EQ(taken.since, 5);
  EXPECT_TRUE(backlog.empty());
  EXPECT_FALSE(backlog.due(start + 1h, 1200ms, 10s));
}

TEST_F(FolderBacklogTest, AbsorbsAnotherBacklog) {
  FolderBacklog other(roots);
  other.add(at("a/f"), false, 3);
  backlog.add(at("b/f"), false, 8);
  backlog.absorb(std::move(other));
  EXPECT_EQ(backlog.folders(), (std::vector<BacklogFolder>{{root(0), "b"}, {root(0), "a"}}));
  EXPECT_EQ(backlog.since(), 3);
  EXPECT_TRUE(other.empty());
}

}  // namespace
}  // namespace talvo
