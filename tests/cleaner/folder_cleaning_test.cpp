#include "cleaner/folder_cleaning.h"

#include <unistd.h>

#include <atomic>
#include <memory>

#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "kit/cleaner_fixture.h"
#include "kit/environment.h"
#include "kit/exclusions.h"
#include "kit/test_user.h"
#include "platform/base/stand_in.h"
#include "platform/files/file_times.h"
#include "platform/proc/process_table.h"
#include "platform/run/process_runner.h"
#include "platform/walk/tree_walk.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;
using test::entries_below;

class FolderCleaning : public test::CleanerTest {
 protected:
  std::string temp_text() const { return temp().string(); }
};

TEST_F(FolderCleaning, DeletesFilesAndLinksAndRemovesEmptiedFoldersButNeverTheRoot) {
  root.write("temp/a.txt", "12345");
  root.write("temp/sub/b.bin", std::string(1000, 'b'));
  fs::create_directories(temp() / "empty/deeper/deepest");
  outside.write("kept/file", "outside");
  fs::create_directory_symlink(outside / "kept", temp() / "sub/folder-link");
  fs::create_symlink(outside / "kept/file", temp() / "file-link");
  fs::create_symlink(temp() / "gone", temp() / "dangling");
  const auto link_sizes = fs::read_symlink(temp() / "sub/folder-link").native().size() +
                          fs::read_symlink(temp() / "file-link").native().size() +
                          fs::read_symlink(temp() / "dangling").native().size();

  const CleanReport report = clean_folders(false).value();

  EXPECT_EQ(report, (CleanReport{.files_deleted = 5,
                                 .dirs_deleted = 4,
                                 .bytes_freed = 1005 + link_sizes,
                                 .locked = 0,
                                 .scheduled_reboot = 0,
                                 .elevated = false,
                                 .folders = {temp_text()}}));
  EXPECT_TRUE(fs::is_directory(temp()));
  EXPECT_TRUE(fs::is_empty(temp()));
  EXPECT_EQ(entries_below(outside.path()), (std::set<std::string>{"kept", "kept/file"}));
  EXPECT_EQ(test::read_file(outside / "kept/file"), "outside");
}

// A clock that moves on by two seconds at every reading: the held set is
// older than its age at every look and is read again before each deletion,
// while the walk stands in the folder it empties, as a slow clean on a
// loaded machine does.
class HurriedClock final : public platform::WallClock {
 public:
  explicit HurriedClock(platform::WallNanos start) : next_(start) {}
  platform::WallNanos now() override { return next_ += 2'000'000'000; }

 private:
  std::atomic<platform::WallNanos> next_;
};

TEST_F(FolderCleaning, AFolderEmptiedWhileWhatProcessesHoldIsReadAgainGoes) {
  root.write("temp/a/1.tmp", "1");
  root.write("temp/a/2.tmp", "2");
  root.write("temp/b/c/3.tmp", "3");
  const platform::ScopedStandIn<platform::WallClock> hurried(std::make_shared<HurriedClock>(now()));

  const CleanReport report = clean_folders(false).value();

  EXPECT_EQ(report.files_deleted, 3u);
  EXPECT_EQ(report.dirs_deleted, 3u);
  EXPECT_EQ(report.locked, 0u);
  EXPECT_TRUE(fs::is_empty(temp()));
}

// A folder the user may not read, met by a clean run as that user (this
// test program started through setpriv as the cleaner's worker, which
// cleans the folders of the user it runs as): it stays with all it holds and
// is counted among what was left in place.
TEST_F(FolderCleaning, AFolderTheUserCannotReadIsCountedAsLeftInPlace) {
  if (platform::own_user_id() != 0) GTEST_SKIP() << "acting as another user needs root";
  const std::uint32_t user = test::test_user();
  root.write("temp/old.tmp", "old");
  root.write("temp/locked/secret.tmp", "unseen");
  root.write("temp/locked/inner/deeper.tmp", "unseen");
  fs::create_directories(at("result/talvo-worker-Ab12Cd"));
  fs::permissions(root.path(), fs::perms::owner_all | fs::perms::others_exec);
  for (const fs::path& owned : {temp(), at("result/talvo-worker-Ab12Cd")}) {
    ASSERT_EQ(::chown(owned.c_str(), user, user), 0);
    for (const auto& entry : fs::recursive_directory_iterator(owned)) {
      ASSERT_EQ(::lchown(entry.path().c_str(), user, user), 0);
    }
  }
  fs::permissions(at("result/talvo-worker-Ab12Cd"), fs::perms::owner_all);
  fs::permissions(temp() / "locked", fs::perms::none);
  const fs::path result = at("result/talvo-worker-Ab12Cd/talvo-clean-1.json");

  const std::string id = std::to_string(user);
  const auto ran =
      platform::run_process("setpriv", {"--reuid=" + id, "--regid=" + id, "--clear-groups",
                                        fs::read_symlink("/proc/self/exe").string(),
                                        "--elevated-clean", result.string()});
  ASSERT_TRUE(ran) << ran.error();
  ASSERT_EQ(ran->exit_code, 0) << ran->standard_error;

  const auto report = clean_report_from_text(test::read_file(result));
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ(report->files_deleted, 1u);
  EXPECT_EQ(report->locked, 1u);
  EXPECT_EQ(report->locked_unreadable_folders, 1u);
  fs::permissions(temp() / "locked", fs::perms::owner_all);
  EXPECT_EQ(entries_below(temp()),
            (std::set<std::string>{"locked", "locked/secret.tmp", "locked/inner",
                                   "locked/inner/deeper.tmp"}));
}

// What the check of a file system recovers stays where the check needs it.
TEST_F(FolderCleaning, LeavesALostAndFoundAtTheTopAlone) {
  root.write("temp/lost+found/#1234", "recovered");
  root.write("temp/old/lost+found/junk.tmp", "junk");
  fs::create_directory(temp() / "empty-parent");
  fs::create_directory(temp() / "empty-parent/lost+found");

  const CleanReport report = clean_folders(false).value();

  EXPECT_EQ(entries_below(temp()), (std::set<std::string>{"lost+found", "lost+found/#1234"}));
  EXPECT_EQ(report.files_deleted, 1u);
  EXPECT_EQ(report.locked, 0u);
}

TEST_F(FolderCleaning, LeavesSocketsFifosAndDevicesUncounted) {
  root.write("temp/pipes/keep.txt", "x");
  test::make_fifo(temp() / "pipes/pipe");
  const CleanReport report = clean_folders(false).value();
  EXPECT_EQ(report.files_deleted, 1u);
  EXPECT_EQ(report.locked, 0u);
  EXPECT_EQ(report.dirs_deleted, 0u);
  EXPECT_EQ(entries_below(temp()), (std::set<std::string>{"pipes", "pipes/pipe"}));
}

TEST_F(FolderCleaning, CountsAFileThatCannotBeDeletedAsLockedOnceEvenWhenElevated) {
  be_administrator();
  root.write("temp/held/stuck.bin", "stuck");
  root.write("temp/held/free.bin", "free");
  root.write("temp/other.bin", "other");
  const test::ScopedImmutable immutable(temp() / "held/stuck.bin");
  if (!immutable.set()) GTEST_SKIP() << "this file system keeps no immutable attribute";

  const CleanReport report = clean_folders(false).value();

  // No deletion at restart exists here: what stays is locked, elevated or not.
  EXPECT_EQ(report.files_deleted, 2u);
  EXPECT_EQ(report.locked, 1u);
  EXPECT_EQ(report.scheduled_reboot, 0u);
  EXPECT_EQ(report.dirs_deleted, 0u);
  EXPECT_TRUE(report.elevated);
  EXPECT_EQ(entries_below(temp()), (std::set<std::string>{"held", "held/stuck.bin"}));
}

TEST_F(FolderCleaning, LeavesAnExcludedSubfolderAndEverythingBelowIt) {
  root.write("temp/keep/inner/a", "a");
  root.write("temp/keep.txt", "not excluded: only the folder is");
  root.write("temp/go/b", "b");
  const test::ScopedExclusions exclusions({(temp() / "keep").string()});

  const CleanReport report = clean_folders(false).value();

  EXPECT_EQ(report.files_deleted, 2u);
  EXPECT_EQ(report.dirs_deleted, 1u);
  EXPECT_EQ(entries_below(temp()), (std::set<std::string>{"keep", "keep/inner", "keep/inner/a"}));
}

TEST_F(FolderCleaning, ListsAnExcludedCandidateButTouchesNothingInIt) {
  root.write("temp/a", "a");
  root.write("temp/sub/b", "b");
  const test::ScopedExclusions exclusions({temp().string()});
  const CleanReport report = clean_folders(false).value();
  EXPECT_EQ(report, (CleanReport{.folders = {temp_text()}}));
  EXPECT_EQ(entries_below(temp()), (std::set<std::string>{"a", "sub", "sub/b"}));
}

TEST_F(FolderCleaning, LeavesTheProgramsWorkerFoldersInPlace) {
  root.write("temp/talvo-worker-Ab12Cd/talvo-clean-1.json", "{}");
  root.write("temp/sub/talvo-worker-Ab12Cd/x", "deeper: no worker folder");
  const CleanReport report = clean_folders(false).value();
  EXPECT_EQ(report.files_deleted, 1u);
  EXPECT_EQ(
      entries_below(temp()),
      (std::set<std::string>{"talvo-worker-Ab12Cd", "talvo-worker-Ab12Cd/talvo-clean-1.json"}));
}

// Which folders are cleaned, and which listed, for each spelling of the
// environment.
struct ListingCase {
  std::string name;
  std::string temp;  // relative to the test folder; "" leaves TEMP unset
  std::string tmp;
  std::vector<std::string> listed;  // relative to the test folder
};

void PrintTo(const ListingCase& c, std::ostream* out) {
  *out << c.name;
}

class CandidateListing : public FolderCleaning, public testing::WithParamInterface<ListingCase> {
 protected:
  std::optional<std::string> variable(const std::string& relative) const {
    if (relative.empty()) return std::nullopt;
    return (root.path() / relative).string();
  }
};

TEST_P(CandidateListing, CleansEachPathTextOnce) {
  root.write("temp/a", "a");
  root.write("other/b", "b");
  root.write("a-file", "not a folder");
  const test::ScopedEnvironment temp_variable("TEMP", variable(GetParam().temp));
  const test::ScopedEnvironment tmp_variable("TMP", variable(GetParam().tmp));

  std::vector<std::string> expected;
  for (const std::string& relative : GetParam().listed) {
    expected.push_back((root.path() / relative).string());
  }
  EXPECT_EQ(clean_folders(false).value().folders, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Environment, CandidateListing,
    testing::Values(ListingCase{"SameFolderTwice", "temp", "temp", {"temp"}},
                    ListingCase{"TempUnset", "", "other", {"other"}},
                    ListingCase{"BothNamed", "temp", "other", {"temp", "other"}},
                    ListingCase{"OtherSpellingIsOtherText", "temp", "temp/", {"temp", "temp/"}},
                    ListingCase{"AFileIsNoFolder", "a-file", "missing", {}}),
    test::CaseName());

// Here the cache folder holds the data folder, and with it the web view's cache.
TEST_F(FolderCleaning, CleansTheCacheFolderButNotTheProgramsOwnWebViewCache) {
  const test::ScopedEnvironment cache("XDG_CACHE_HOME", at("local").string());
  root.write("local/app/page", "cache");
  root.write("local/TALVO/webview/cache/page", "the program's own");
  const CleanReport report = clean_folders(false).value();
  EXPECT_EQ(report.folders, (std::vector<std::string>{temp_text(), at("local").string()}));
  EXPECT_EQ(report.files_deleted, 1u);
  EXPECT_EQ(entries_below(at("local")),
            (std::set<std::string>{"TALVO", "TALVO/quarantine", "TALVO/webview",
                                   "TALVO/webview/cache", "TALVO/webview/cache/page"}));
}

TEST_F(FolderCleaning, TakesTheSystemRowsOnlyWhenAskedAndElevated) {
  root.write("host/var/tmp/w", "w");
  root.write("host/var/crash/c", "c");
  const std::vector<std::string> user_rows = {temp_text()};
  const std::vector<std::string> all_rows = {temp_text(), at("host/var/tmp").string(),
                                             at("host/var/crash").string()};

  EXPECT_EQ(clean_folders(true).value().folders, user_rows);  // not an administrator
  be_administrator();
  EXPECT_EQ(clean_folders(false).value().folders, user_rows);
  EXPECT_EQ(clean_folders(true).value().folders, all_rows);
  EXPECT_FALSE(fs::exists(at("host/var/tmp/w")));
}

// A home folder, or a folder above it, is never cleaned, however the
// environment spells it. (The root and the system folders are refused by the
// same test before anything is opened; see cleanable_folder_test.cpp.)
TEST_F(FolderCleaning, RefusesTheHomeFolderAndTheFoldersAboveIt) {
  root.write("home/precious.txt", "keep");
  fs::create_directory_symlink(at("home"), at("home-link"));
  for (const std::string& temp : {at("home").string(), at("home-link").string() + "/",
                                  at("home/..").string(), root.path().string()}) {
    const test::ScopedEnvironment temp_variable("TEMP", temp);
    EXPECT_EQ(clean_folders(false).value(), CleanReport{}) << temp;
  }
  EXPECT_EQ(test::read_file(at("home/precious.txt")), "keep");
}

// The test's swap, run where the walk pauses.
class SwapWhilePaused final : public platform::TreeWalkPause {
 public:
  explicit SwapWhilePaused(std::function<void(std::string_view)> swap) : swap_(std::move(swap)) {}
  void after_listing(std::string_view path) override { swap_(path); }

 private:
  std::function<void(std::string_view)> swap_;
};

// The walk reaches every entry through the folder it was listed in: an entry
// swapped for a link while the walk runs cannot send the deletion elsewhere.
class SwappedForALink : public FolderCleaning {
 protected:
  void SetUp() override {
    root.write("temp/sub/a", "a");
    root.write("temp/sub/b", "b");
    root.write("temp/file", "file");
    outside.write("victim/one", "1");
    outside.write("victim/two", "2");
  }

  // Moves the entry away and puts a link to the outside folder in its place.
  void swap(const fs::path& entry, const fs::path& target) {
    fs::rename(entry, temp() / "moved-away");
    fs::create_directory_symlink(target, entry);
  }

  // Runs `swap` between the listing of each entry and its use, for the
  // life of the returned object.
  static platform::ScopedStandIn<platform::TreeWalkPause> pausing_with(
      std::function<void(std::string_view path)> swap) {
    return platform::ScopedStandIn<platform::TreeWalkPause>(
        std::make_shared<SwapWhilePaused>(std::move(swap)));
  }

  void expect_outside_untouched() {
    EXPECT_EQ(entries_below(outside.path()),
              (std::set<std::string>{"victim", "victim/one", "victim/two"}));
  }
};

TEST_F(SwappedForALink, BeforeTheFolderIsEntered) {
  bool swapped = false;
  const auto pause = pausing_with([&](std::string_view path) {
    if (swapped || path != (temp() / "sub").native()) return;
    swapped = true;
    swap(temp() / "sub", outside / "victim");
  });
  clean_folders(false).value();
  EXPECT_TRUE(swapped);
  expect_outside_untouched();
}

TEST_F(SwappedForALink, WhileTheWalkIsInsideTheFolder) {
  bool swapped = false;
  const auto pause = pausing_with([&](std::string_view path) {
    if (swapped || !path.starts_with((temp() / "sub/").native())) return;
    swapped = true;
    swap(temp() / "sub", outside / "victim");
  });
  const CleanReport report = clean_folders(false).value();
  EXPECT_TRUE(swapped);
  expect_outside_untouched();
  // The folder that was moved away was emptied through its own handle.
  EXPECT_FALSE(fs::exists(temp() / "moved-away/a"));
  EXPECT_FALSE(fs::exists(temp() / "moved-away/b"));
  EXPECT_GE(report.files_deleted, 3u);
}

TEST_F(SwappedForALink, AFileBeforeItIsDeleted) {
  bool swapped = false;
  const auto pause = pausing_with([&](std::string_view path) {
    if (swapped || path != (temp() / "file").native()) return;
    swapped = true;
    fs::remove(temp() / "file");
    fs::create_symlink(outside / "victim/one", temp() / "file");
  });
  clean_folders(false).value();
  EXPECT_TRUE(swapped);
  expect_outside_untouched();
  EXPECT_EQ(test::read_file(outside / "victim/one"), "1");
}

}  // namespace
}  // namespace talvo
