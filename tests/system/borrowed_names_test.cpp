// A session's program name borrowed by the user's own program, and the same
// name on a root-owned program of the system's folders, in a private mount
// namespace where a tmpfs stands for /usr/local.
#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "kit/child_process.h"
#include "kit/eventually.h"
#include "kit/probe_process.h"
#include "kit/temp_folder.h"
#include "platform/proc/process_table.h"
#include "platform/proc/protected_processes.h"
#include "realtime/ransomware_candidate.h"
#include "system/process_stop.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kName = "pipewire";

// The program `shell` started once the table shows it under the borrowed
// name (after its exec).
std::optional<platform::ProcessInfo> started_by(int shell) {
  std::optional<platform::ProcessInfo> found;
  test::eventually([&] {
    for (platform::ProcessInfo& process : platform::list_processes()) {
      if (static_cast<int>(process.parent_pid) == shell && process.name == kName) {
        found = std::move(process);
        return true;
      }
    }
    return false;
  });
  return found;
}

bool is_chosen_to_close(int pid) {
  const std::vector<platform::ProcessInfo> chosen =
      program_processes(platform::list_processes(), kName, platform::own_process());
  return std::ranges::any_of(
      chosen, [&](const platform::ProcessInfo& process) { return process.pid == unsigned(pid); });
}

class BorrowedNames : public testing::TestWithParam<fs::perms> {
 protected:
  void SetUp() override {
    if (::mount("tmpfs", "/usr/local", "tmpfs", 0, "mode=0755") != 0) {
      GTEST_SKIP() << "no tmpfs on /usr/local here: " << std::strerror(errno);
    }
    fs::create_directories("/usr/local/bin");
    fs::copy_file("/bin/sleep", system_copy);
    fs::permissions(system_copy, GetParam());
  }
  void TearDown() override { ::umount2("/usr/local", MNT_DETACH); }

  const fs::path system_copy = fs::path("/usr/local/bin") / kName;
  const test::TempFolder output;
};

TEST_P(BorrowedNames, ShieldOnlyTheSystemsProgramWritableByRootAlone) {
  const platform::OwnProcess own = platform::own_process();
  test::ProbeProcess users(std::string{kName});
  ASSERT_TRUE(users.wait_until_listed());
  // Started by a shell, as the session starts it: the program's own children
  // are protected whatever their name.
  auto shell = test::ChildProcess::start("/bin/sh", {"-c", "\"$0\" 600 & wait $!", system_copy},
                                         output / "system.txt");
  ASSERT_TRUE(shell) << shell.error();

  const std::optional<platform::ProcessInfo> user_process =
      platform::read_process_info(static_cast<std::uint32_t>(users.pid()));
  const std::optional<platform::ProcessInfo> system_process = started_by(shell->pid());
  ASSERT_TRUE(user_process && system_process);
  const int system_pid = static_cast<int>(system_process->pid);

  // The user's own, run from their folder: listed, closed, suspected.
  EXPECT_FALSE(user_process->system_program);
  EXPECT_FALSE(platform::is_protected_process(*user_process, own));
  EXPECT_TRUE(is_chosen_to_close(users.pid()));
  EXPECT_TRUE(may_be_suspected(*user_process, own));

  // Root's alone in a system folder, the name protects it; writable by
  // others, anyone could have put it there.
  const bool roots_alone =
      (GetParam() & (fs::perms::group_write | fs::perms::others_write)) == fs::perms::none;
  EXPECT_EQ(system_process->system_program, roots_alone);
  EXPECT_EQ(platform::is_protected_process(*system_process, own), roots_alone);
  EXPECT_EQ(is_chosen_to_close(system_pid), !roots_alone);
  EXPECT_EQ(may_be_suspected(*system_process, own), !roots_alone);
}

INSTANTIATE_TEST_SUITE_P(Modes, BorrowedNames,
                         testing::Values(fs::perms::owner_all | fs::perms::group_read |
                                             fs::perms::group_exec | fs::perms::others_read |
                                             fs::perms::others_exec,
                                         fs::perms::owner_all | fs::perms::group_all |
                                             fs::perms::others_read | fs::perms::others_exec,
                                         fs::perms::owner_all | fs::perms::others_all));

// A root-owned program of a system folder, started from there, then deleted
// or replaced by another file under its name: the process no longer runs the
// system's file, and its name protects it no more.
enum class Since { deleted, replaced };

class ChangedSystemPrograms : public testing::TestWithParam<Since> {
 protected:
  void SetUp() override {
    if (::mount("tmpfs", "/usr/local", "tmpfs", 0, "mode=0755") != 0) {
      GTEST_SKIP() << "no tmpfs on /usr/local here: " << std::strerror(errno);
    }
    fs::create_directories("/usr/local/bin");
    fs::copy_file("/bin/sleep", system_copy);
    fs::permissions(system_copy, fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
  }
  void TearDown() override { ::umount2("/usr/local", MNT_DETACH); }

  const fs::path system_copy = fs::path("/usr/local/bin") / kName;
  const test::TempFolder output;
};

TEST_P(ChangedSystemPrograms, AreNoLongerTheSystemsProgram) {
  auto shell = test::ChildProcess::start("/bin/sh", {"-c", "\"$0\" 600 & wait $!", system_copy},
                                         output / "system.txt");
  ASSERT_TRUE(shell) << shell.error();
  const std::optional<platform::ProcessInfo> before = started_by(shell->pid());
  ASSERT_TRUE(before);
  ASSERT_TRUE(before->system_program) << "the system's program as it started";

  if (GetParam() == Since::deleted) {
    fs::remove(system_copy);
  } else {
    const fs::path other = fs::path("/usr/local/bin") / "autre";
    fs::copy_file("/bin/sleep", other);
    fs::rename(other, system_copy);
  }
  const std::optional<platform::ProcessInfo> after = platform::read_process_info(before->pid);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->executable, system_copy.native() + " (deleted)");
  EXPECT_FALSE(after->system_program);
  EXPECT_FALSE(platform::is_protected_process(*after, platform::own_process()));
}

INSTANTIATE_TEST_SUITE_P(Table, ChangedSystemPrograms,
                         testing::Values(Since::deleted, Since::replaced),
                         [](const testing::TestParamInfo<Since>& param) {
                           return param.param == Since::deleted ? "Deleted" : "Replaced";
                         });

}  // namespace
}  // namespace talvo
