// Only real junk goes: the user's own files, held by no process, none of
// whose times lies within a day. Everything else stays and counts as locked.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <list>
#include <memory>

#include <gtest/gtest.h>

#include "cleaner/folder_cleaning.h"
#include "cleaner/temp_files.h"
#include "kit/case_name.h"
#include "kit/cleaner_fixture.h"
#include "kit/effective_user.h"
#include "kit/file_holder.h"
#include "kit/test_user.h"
#include "platform/proc/held_files.h"
#include "platform/proc/process_table.h"
#include "platform/run/process_runner.h"
#include "platform/walk/tree_walk.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;
using std::chrono::hours;
using std::chrono::minutes;
using test::entries_below;
using test::FileHolder;

class JunkRules : public test::CleanerTest {
 protected:
  // The other user of the cases: this test's own, whose processes are its own.
  const std::uint32_t other_user = test::test_user();

  // A file made by another user, through a folder anyone may write in.
  fs::path write_as_other_user(const std::string& relative) {
    fs::permissions(root.path(), fs::perms::owner_all | fs::perms::others_exec);
    const fs::path file = at(relative);
    fs::create_directories(file.parent_path());
    fs::permissions(file.parent_path(), fs::perms::all);
    const std::string id = std::to_string(other_user);
    const auto ran = platform::run_process(
        "setpriv", {"--reuid=" + id, "--regid=" + id, "--clear-groups", "touch", file.string()});
    EXPECT_TRUE(ran && ran->exit_code == 0) << (ran ? ran->standard_error : ran.error());
    return file;
  }

  void make_old(const std::vector<fs::path>& entries) {
    for (const fs::path& entry : entries) set_age(entry, hours(48));
  }
};

TEST_F(JunkRules, OnlyAnOldFileOfTheUsersThatNoProcessHoldsGoes) {
  if (platform::own_user_id() != 0) GTEST_SKIP() << "another user's file needs root";
  const fs::path old_file = root.write("temp/old.tmp", "old junk");
  const fs::path fresh = root.write("temp/fresh.tmp", "written a minute ago");
  const fs::path open = root.write("temp/build/open.o", "held open");
  const fs::path mapped = root.write("temp/lib/mapped.so", "held mapped");
  const fs::path foreign = write_as_other_user("temp/shared/theirs.tmp");
  fs::create_directory(temp() / "new-folder");
  const FileHolder opener(FileHolder::Hold::open, open);
  const FileHolder mapper(FileHolder::Hold::map, mapped);
  ASSERT_TRUE(opener.ready() && mapper.ready());
  make_old({old_file, open, mapped, foreign});
  set_age(fresh, minutes(1));
  set_age(temp() / "new-folder", minutes(1));

  const CleanReport report = clean_folders(false).value();

  EXPECT_EQ(report.files_deleted, 1u);
  EXPECT_EQ(report.bytes_freed, 8u);
  EXPECT_EQ(report.locked, 5u) << "four files and the fresh empty folder";
  EXPECT_EQ(report.locked_open, 2u);
  EXPECT_EQ(report.locked_recent, 1u);
  EXPECT_EQ(report.locked_other_user, 1u);
  EXPECT_EQ(report.locked_folders, 1u);
  EXPECT_EQ(report.locked_unknown + report.locked_refused, 0u);
  EXPECT_EQ(report.dirs_deleted, 0u);
  EXPECT_EQ(entries_below(temp()),
            (std::set<std::string>{"fresh.tmp", "build", "build/open.o", "lib", "lib/mapped.so",
                                   "shared", "shared/theirs.tmp", "new-folder"}));
}

// Each time on its own keeps a file: a read, a write, a change of its inode
// (its status-change time is when the test set the others).
struct TimesCase {
  std::string name;
  hours since_read;
  hours since_written;
  hours since_changed;
  bool kept;
};

void PrintTo(const TimesCase& c, std::ostream* out) {
  *out << c.name;
}

class FileTimes : public JunkRules, public testing::WithParamInterface<TimesCase> {};

TEST_P(FileTimes, AnyTimeWithinADayKeepsTheFile) {
  const platform::ScopedStandIn<platform::WallClock> clock(
      test::clock_ahead(GetParam().since_changed));
  const platform::WallNanos now = platform::wall_clock_now();
  const fs::path file = root.write("temp/file", "f");
  const auto before = [&](hours age) {
    const platform::WallNanos at = now - std::chrono::nanoseconds(age).count();
    return timespec{static_cast<time_t>(at / 1'000'000'000), 0};
  };
  const timespec times[2] = {before(GetParam().since_read), before(GetParam().since_written)};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

  const CleanReport report = clean_folders(false).value();
  EXPECT_EQ(fs::exists(file), GetParam().kept);
  EXPECT_EQ(report.locked, GetParam().kept ? 1u : 0u);
  EXPECT_EQ(report.locked_recent, report.locked);
}

INSTANTIATE_TEST_SUITE_P(
    Times, FileTimes,
    testing::Values(TimesCase{"AllOld", hours(48), hours(48), hours(48), false},
                    TimesCase{"JustOverADay", hours(25), hours(25), hours(25), false},
                    // A day, not a couple of hours: touched three hours ago it stays.
                    TimesCase{"TouchedThreeHoursAgo", hours(3), hours(3), hours(3), true},
                    TimesCase{"Read", hours(1), hours(48), hours(48), true},
                    TimesCase{"Written", hours(48), hours(1), hours(48), true},
                    TimesCase{"StatusChanged", hours(48), hours(48), hours(1), true}),
    test::CaseName());

TEST_F(JunkRules, TheTemporaryFilesCleaningKeepsWhatTheCleanerKeeps) {
  const fs::path old_file = root.write("temp/old.tmp", "old");
  const fs::path fresh = root.write("temp/fresh.tmp", "fresh");
  const fs::path open = root.write("temp/open.tmp", "open");
  const FileHolder opener(FileHolder::Hold::open, open);
  ASSERT_TRUE(opener.ready());
  make_old({old_file, open});
  set_age(fresh, minutes(1));
  EXPECT_EQ(clean_temp_files().value(),
            (TempCleanReport{.files_deleted = 1, .mb_freed = 0, .skipped = 2}));
  EXPECT_EQ(entries_below(temp()), (std::set<std::string>{"fresh.tmp", "open.tmp"}));
}

// The clean's steps, stood in: `step` runs where the walk pauses between
// listing an entry and acting on it.
class StepWhilePaused final : public platform::TreeWalkPause {
 public:
  explicit StepWhilePaused(std::function<void(std::string_view)> step) : step_(std::move(step)) {}
  void after_listing(std::string_view path) override { step_(path); }

 private:
  std::function<void(std::string_view)> step_;
};

// A wall clock that moves on 1.5 s at each reading: every look finds the
// held set older than a second.
class SteppingClock final : public platform::WallClock {
 public:
  explicit SteppingClock(platform::WallNanos start) : now_(start) {}
  platform::WallNanos now() override { return now_ += 1'500'000'000; }

 private:
  platform::WallNanos now_;
};

class LastLook : public JunkRules {
 protected:
  // Runs `step` once, at the first entry the walk lists.
  platform::ScopedStandIn<platform::TreeWalkPause> first_pause(std::function<void()> step) {
    return platform::ScopedStandIn<platform::TreeWalkPause>(
        std::make_shared<StepWhilePaused>([this, step = std::move(step)](std::string_view) {
          if (stepped_) return;
          stepped_ = true;
          step();
        }));
  }

  bool stepped_ = false;
  platform::ScopedStandIn<platform::WallClock> clock_{std::make_shared<SteppingClock>(now())};
};

// Files a program opens after the clean read the held set, and before it
// reaches them, stay: the set is read again before a deletion.
TEST_F(LastLook, FilesOpenedAfterTheHeldSetWasReadStay) {
  const std::vector<fs::path> late = {root.write("temp/late/one.tmp", "1"),
                                      root.write("temp/late/two.tmp", "2")};
  const fs::path junk = root.write("temp/junk.tmp", "junk");
  make_old({late[0], late[1], junk});
  std::list<FileHolder> holders;
  const auto pause = first_pause([&] {
    for (const fs::path& file : late) holders.emplace_back(FileHolder::Hold::open, file);
  });

  const CleanReport report = clean_folders(false).value();

  ASSERT_TRUE(stepped_);
  for (const FileHolder& holder : holders) EXPECT_TRUE(holder.ready());
  EXPECT_TRUE(fs::exists(late[0]) && fs::exists(late[1]));
  EXPECT_FALSE(fs::exists(junk));
  EXPECT_EQ(report.locked_open, 2u);
  EXPECT_EQ(report.locked, 2u);
}

// What the walk listed is looked at again through its folder just before
// the deletion: a file touched or replaced meanwhile stays, as recent.
TEST_F(LastLook, AFileTouchedOrReplacedAfterItWasListedStays) {
  const fs::path touched = root.write("temp/touched.tmp", "touched");
  const fs::path replaced = root.write("temp/replaced.tmp", "replaced");
  const fs::path replacement = outside.write("replacement.tmp", "new, its times set back");
  make_old({touched, replaced, replacement});
  int steps = 0;
  const platform::ScopedStandIn<platform::TreeWalkPause> pause(
      std::make_shared<StepWhilePaused>([&](std::string_view path) {
        ++steps;
        if (path == touched.native()) set_age(touched, minutes(1));
        // Another old file moved over it: its times are as old, its inode is not the one listed.
        if (path == replaced.native()) fs::rename(replacement, replaced);
      }));

  const CleanReport report = clean_folders(false).value();

  ASSERT_EQ(steps, 2);
  EXPECT_TRUE(fs::exists(touched));
  EXPECT_EQ(test::read_file(replaced), "new, its times set back");
  EXPECT_EQ(report.locked_recent, 2u);
  EXPECT_EQ(report.files_deleted, 0u);
}

// A program of the user that made itself non-dumpable (as agents do) hides
// what it holds open: whatever was touched since it started stays, and the
// report counts it.
TEST_F(JunkRules, FilesTouchedSinceAProgramWhoseFilesCannotBeReadStartedStay) {
  if (platform::own_user_id() != 0) GTEST_SKIP() << "acting as another user needs root";
  fs::permissions(root.path(), fs::perms::owner_all | fs::perms::others_exec);
  const fs::path held = root.write("temp/agent.tmp", "held by the agent");
  for (const fs::path& path : {temp(), held}) {
    ASSERT_EQ(::chown(path.c_str(), other_user, other_user), 0);
  }
  make_old({held});
  std::optional<FileHolder> agent(std::in_place, FileHolder::Hold::hidden, held, other_user);
  ASSERT_TRUE(agent->ready());
  // Written since the agent started, on the system's clock.
  ASSERT_EQ(::utimensat(AT_FDCWD, held.c_str(), nullptr, 0), 0);
  const auto clean_as_user = [this] {
    const test::ScopedEffectiveUser as_user(other_user);
    EXPECT_TRUE(as_user.changed());
    return clean_folders(false, CleanScope{.user = other_user}).value();
  };

  const CleanReport report = clean_as_user();
  EXPECT_TRUE(fs::exists(held));
  EXPECT_EQ(report.unreadable_programs, 1u);
  EXPECT_EQ(report.locked_unknown, 1u);

  agent.reset();
  EXPECT_EQ(clean_as_user().files_deleted, 1u) << "once the agent ended";
  EXPECT_FALSE(fs::exists(held));
}

// The folder of one process answers `error`; every other opens as on the host.
class RefusedProcessFolder final : public platform::ProcessFolderOpener {
 public:
  RefusedProcessFolder(int pid, int error) : name_(std::to_string(pid)), error_(error) {}
  std::expected<platform::Descriptor, int> open(const fs::path& folder) override {
    if (folder.filename() == name_) return std::unexpected(error_);
    return host_->open(folder);
  }

 private:
  std::string name_;
  int error_;
  std::shared_ptr<platform::ProcessFolderOpener> host_ = platform::ProcessFolderOpener::host();
};

// A holder whose process folder cannot be opened may hold anything: its
// file stays, unless the failure says that it ended.
TEST_F(JunkRules, AFileOfAHolderWhoseProcessFolderCannotBeOpenedStays) {
  for (const auto& [error, kept] :
       {std::pair{EACCES, true}, std::pair{EMFILE, true}, std::pair{ENOENT, false}}) {
    SCOPED_TRACE(error);
    const fs::path held = root.write("temp/held.tmp", "held");
    make_old({held});
    const FileHolder holder(FileHolder::Hold::open, held);
    ASSERT_TRUE(holder.ready());
    const platform::ScopedStandIn<platform::ProcessFolderOpener> refused(
        std::make_shared<RefusedProcessFolder>(holder.pid(), error));

    const CleanReport report = clean_folders(false).value();

    EXPECT_EQ(fs::exists(held), kept);
    EXPECT_EQ(report.locked_unknown, kept ? 1u : 0u);
    EXPECT_EQ(report.unreadable_programs, kept ? 1u : 0u);
  }
}

// The deep clean's system rows take anyone's old junk, but never enter a
// service's private folder.
TEST_F(JunkRules, TheSystemRowsTakeAnyOwnersJunkAndNeverEnterAServicesPrivateFolder) {
  be_administrator();
  const fs::path host = at("host");
  const fs::path private_file = root.write("host/var/tmp/systemd-private-x/tmp/service.sock", "s");
  const fs::path nested_file = root.write("host/var/tmp/old-box/systemd-private-y/tmp/data", "d");
  const fs::path junk = root.write("host/var/tmp/old-junk", "junk");
  const fs::path dump = root.write("host/var/crash/app.crash", "crash");
  const fs::path core = root.write("host/var/lib/systemd/coredump/core.app.zst", "core");
  fs::create_directory(host / "var/tmp/empty-old");
  ASSERT_EQ(::chown(junk.c_str(), other_user, other_user), 0);
  ASSERT_EQ(::chown(dump.c_str(), other_user, other_user), 0);
  make_old({private_file, nested_file, junk, dump, core, host / "var/tmp/empty-old"});

  const CleanReport report = clean_folders(true).value();

  EXPECT_EQ(report.folders,
            (std::vector<std::string>{temp().string(), (host / "var/tmp").string(),
                                      (host / "var/crash").string(),
                                      (host / "var/lib/systemd/coredump").string()}));
  EXPECT_EQ(report.files_deleted, 3u);
  EXPECT_EQ(report.dirs_deleted, 1u);
  EXPECT_EQ(report.locked, 0u) << "nothing in the private folder was looked at";
  EXPECT_EQ(entries_below(host / "var/tmp"),
            (std::set<std::string>{"systemd-private-x", "systemd-private-x/tmp",
                                   "systemd-private-x/tmp/service.sock", "old-box",
                                   "old-box/systemd-private-y", "old-box/systemd-private-y/tmp",
                                   "old-box/systemd-private-y/tmp/data"}));
}

}  // namespace
}  // namespace talvo
