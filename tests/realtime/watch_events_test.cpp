/*
 * Tests the watch-event plumbing. is_within_folder compares whole path components.
 * filter_event_paths drops the program's data folder and skipped files. realtime_data_folder is
 * derived from LOCALAPPDATA. on_watch_event turns platform events into queued changes on the
 * sender half of make_event_queue, and the tests read them back from the receiver half in queue
 * order.
 */
#include "realtime/watch_events.h"

#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "kit/environment.h"

namespace talvo {
namespace {

using platform::WatchEvent;
using Kind = platform::WatchEventKind;

// `folder` is the candidate parent of `path`. `within` is the expected answer and `name` labels
// the case.
struct WithinCase {
  std::string name;
  std::string path;
  std::string folder;
  bool within;
};

class WithinFolderTest : public testing::TestWithParam<WithinCase> {};

TEST_P(WithinFolderTest, WholeComponentsDecide) {
  EXPECT_EQ(is_within_folder(GetParam().path, GetParam().folder), GetParam().within);
}

// "/d/TALVO2/a" is outside "/d/TALVO" although the string starts the same. A trailing slash on the
// folder still matches, the comparison is case-sensitive, and an empty folder contains nothing.
INSTANTIATE_TEST_SUITE_P(
    Paths, WithinFolderTest,
    testing::Values(WithinCase{"FolderItself", "/d/TALVO", "/d/TALVO", true},
                    WithinCase{"Below", "/d/TALVO/quarantine/a.qbin", "/d/TALVO", true},
                    WithinCase{"Sibling", "/d/TALVO2/a", "/d/TALVO", false},
                    WithinCase{"CaseMatters", "/d/talvo/a", "/d/TALVO", false},
                    WithinCase{"TrailingSlash", "/d/TALVO/a", "/d/TALVO/", true},
                    WithinCase{"Parent", "/d", "/d/TALVO", false},
                    WithinCase{"EmptyFolder", "/d/a", "", false}),
    test::CaseName{});

// The node_modules file is dropped as a skipped file. The data-folder file is dropped by the
// folder test. "/h/data/TALVO2/b" is kept because only whole components are compared. The
// survivors keep their input order.
TEST(FilterEventPathsTest, DataFolderAndSkippedFilesStayOut) {
  const std::vector<std::string> paths = {"/h/Documents/a.docx", "/h/data/TALVO/history.json",
                                          "/h/Documents/node_modules/x.js", "/h/data/TALVO2/b"};
  EXPECT_EQ(filter_event_paths(paths, "/h/data/TALVO"),
            (std::vector<std::string>{"/h/Documents/a.docx", "/h/data/TALVO2/b"}));
}

// The data folder is LOCALAPPDATA with "/TALVO" appended. For example, "/somewhere/local" gives
// "/somewhere/local/TALVO".
TEST(RealtimeDataFolderTest, FollowsTheDataRoot) {
  test::ScopedEnvironment root("LOCALAPPDATA", "/somewhere/local");
  EXPECT_EQ(realtime_data_folder(), "/somewhere/local/TALVO");
}

// Calls try_receive until it yields nothing, collecting each change's path in the order it was
// queued.
std::vector<std::string> drained(EventReceiver& receiver) {
  std::vector<std::string> paths;
  while (auto change = receiver.try_receive()) paths.push_back(change->path);
  return paths;
}

// The any, access, remove and other kinds queue nothing, and neither does an error result. A
// create event is filtered path by path: its "/h/TALVO/x" entry falls inside the data folder and
// is dropped, while "/h/a.txt" from the same event is kept.
TEST(OnWatchEventTest, OnlyCreationsAndModificationsAreQueued) {
  auto [sender, receiver] = make_event_queue();
  for (const Kind kind : {Kind::any, Kind::access, Kind::remove, Kind::other}) {
    on_watch_event(WatchEvent{kind, {"/h/a.txt"}}, sender, "/h/TALVO");
  }
  on_watch_event(std::unexpected(std::string("débordement")), sender, "/h/TALVO");
  EXPECT_TRUE(drained(receiver).empty());
  on_watch_event(WatchEvent{Kind::create, {"/h/a.txt", "/h/TALVO/x"}}, sender, "/h/TALVO");
  on_watch_event(WatchEvent{Kind::modify, {"/h/b.txt"}}, sender, "/h/TALVO");
  EXPECT_EQ(drained(receiver), (std::vector<std::string>{"/h/a.txt", "/h/b.txt"}));
}

// The event's third field is its time. A modify queues one file with not_before 77 and
// whole_folder false. A rescan queues each of its folders, in the order given, as a whole folder
// carrying the rescan's own time 42.
TEST(OnWatchEventTest, LostNotificationsQueueTheirTreesWithTheirTime) {
  auto [sender, receiver] = make_event_queue();
  on_watch_event(WatchEvent{Kind::modify, {"/h/a.txt"}, 77}, sender, "/h/TALVO");
  on_watch_event(WatchEvent{Kind::rescan, {"/h/Documents", "/h/Images"}, 42}, sender, "/h/TALVO");
  const auto file = receiver.try_receive();
  ASSERT_TRUE(file);
  EXPECT_EQ(file->not_before, 77);
  EXPECT_FALSE(file->whole_folder);
  for (const char* folder : {"/h/Documents", "/h/Images"}) {
    const auto tree = receiver.try_receive();
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->path, folder);
    EXPECT_EQ(tree->not_before, 42);
    EXPECT_TRUE(tree->whole_folder);
  }
}

}  // namespace
}  // namespace talvo
