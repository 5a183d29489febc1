/*
 * Tests which processes the program must leave alone. There are name lists for desktop sessions
 * and the system, also matched in the kernel's 15-byte short form, and cgroup texts that mark a
 * systemd service. There are system program folders and is_protected_process, which weighs owner
 * ids, kernel threads, services, the system_program mark, the program's own pid and its children.
 * The builders below make a process of user 1000 from a pid and a name.
 */
#include "platform/proc/protected_processes.h"

#include <gtest/gtest.h>

#include "kit/case_name.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace talvo::platform {
namespace {

TEST(SessionProcesses, MatchTheKernelsShortNameOfAnotherUsersProcess) {
  // 15 bytes is the kernel's comm length without its NUL, so a 15-byte name may be a cut-off
  // longer name and is matched as a prefix.
  EXPECT_TRUE(is_desktop_session_process("gnome-session-b"));  // gnome-session-binary
  EXPECT_TRUE(is_desktop_session_process("kwin_wayland_wr"));  // kwin_wayland_wrapper
  EXPECT_TRUE(is_desktop_session_process("lightdm-gtk-gre"));
  // Shorter than 15 bytes, a name is whole: no prefix matches.
  EXPECT_FALSE(is_desktop_session_process("gnome-sess"));
  // 15 bytes, but it cuts off gnome-shell-calendar-server, which is not a session part.
  EXPECT_FALSE(is_desktop_session_process("gnome-shell-cal"));  // the calendar server
}

// A look-alike with an extra suffix, or a name longer than the kernel keeps, must not match a
// listed name.
TEST(SessionProcesses, LeaveEverythingElse) {
  for (const std::string_view name : {"firefox", "systemd-x", "gnome-shell-calendar-server", "Xorg",
                                      "", "bash", "sleep", "pipewire-media-session-x", "talvo"}) {
    EXPECT_FALSE(is_desktop_session_process(name)) << name;
  }
}

// Both lists are merged, sorted and searched for equal neighbours, so a name found twice in one
// list or in both fails.
TEST(SessionProcesses, AreListedOnceInLowerCase) {
  const auto session = desktop_session_process_names();
  const auto system = system_process_names();
  std::vector<std::string_view> names(session.begin(), session.end());
  names.insert(names.end(), system.begin(), system.end());
  std::vector<std::string_view> sorted(names.begin(), names.end());
  std::ranges::sort(sorted);
  EXPECT_EQ(std::ranges::adjacent_find(sorted), sorted.end());
  for (const std::string_view name : names) {
    EXPECT_FALSE(name.empty());
    EXPECT_TRUE(std::ranges::none_of(name, [](char c) {
      // Cast to unsigned char because std::isupper on a negative char value is undefined.
      return std::isupper(static_cast<unsigned char>(c));
    })) << name;
  }
}

// These cover Windows and Linux system names, web view helpers, their 15-byte short forms, and the
// own name given as "TALVO". Also refused are texts that are not plain names: empty, with a slash,
// or with a backslash and dots. Mixed case is caught, so names are compared without regard to
// case.
TEST(ProtectedNames, RefuseTheSystemTheWebViewTheSessionTheProgramAndNonNames) {
  for (const std::string_view name :
       {"system",
        "registry",
        "smss.exe",
        "csrss.exe",
        "wininit.exe",
        "services.exe",
        "lsass.exe",
        "svchost.exe",
        "winlogon.exe",
        "explorer.exe",
        "dwm.exe",
        "ctfmon.exe",
        "taskhostw.exe",
        "fontdrvhost.exe",
        "msmpeng.exe",
        "memcompression",
        "searchindexer.exe",
        "msedgewebview2.exe",
        "webkitwebprocess",
        "webkitnetworkprocess",
        "webkitnetworkpr",  // the kernel's short name of another user's
        "webkitwebdriver",
        "at-spi-bus-launcher",
        "at-spi-bus-laun",
        "at-spi2-registryd",
        "at-spi2-registr",
        "xorg",
        "gnome-shell",
        "kwin_wayland",
        "dbus-daemon",
        "systemd",
        "pipewire",
        "gdm-session-wor",
        "talvo",
        "",
        "bin/sleep",
        "..\\x.exe"}) {
    EXPECT_TRUE(is_protected_process_name(name, "TALVO")) << name;
  }
  for (const std::string_view name :
       {"notepad.exe", "talvo.exe", "systemd-x", "sleep", "backup.py (python3.11)", "bash"}) {
    // "talvo.exe" is not the own name "TALVO", and "backup.py (python3.11)" is a shown program
    // name, not a listed one.
    EXPECT_FALSE(is_protected_process_name(name, "TALVO")) << name;
  }
  // An empty own name must not make an ordinary name protected.
  EXPECT_FALSE(is_protected_process_name("x", ""));
}

struct CgroupCase {
  std::string name;
  std::string text;
  // true where the text places the process under system.slice or in init.scope.
  bool service;
};

void PrintTo(const CgroupCase& c, std::ostream* out) {
  *out << c.name;
}

class CgroupTexts : public testing::TestWithParam<CgroupCase> {};

TEST_P(CgroupTexts, TellTheSystemsServicesApart) {
  // Only the unified "0::" line, or a legacy "name=systemd" line, decides. A controller line such
  // as memory alone does not. The prefix must be exactly "/system.slice/", so "/system.slicer/"
  // fails.
  EXPECT_EQ(names_system_service(GetParam().text), GetParam().service);
}

// /proc/<pid>/cgroup as Debian 12 writes it: the unified tree alone, or the
// legacy trees with systemd's own "name=systemd" one.
INSTANTIATE_TEST_SUITE_P(
    Table, CgroupTexts,
    testing::Values(
        CgroupCase{"Service", "0::/system.slice/cron.service\n", true},
        CgroupCase{"Init", "0::/init.scope\n", true},
        CgroupCase{"ServiceWithoutNewline", "0::/system.slice/ssh.service", true},
        CgroupCase{"NestedSlice", "0::/system.slice/system-getty.slice/getty@tty1.service\n", true},
        CgroupCase{"UserSession", "0::/user.slice/user-1000.slice/session-2.scope\n", false},
        CgroupCase{"UserManagersApps",
                   "0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
                   "app-org.gnome.Terminal.slice/vte-spawn-1.scope\n",
                   false},
        CgroupCase{"LookAlikeSlice", "0::/system.slicer/x.service\n", false},
        CgroupCase{"Root", "0::/\n", false}, CgroupCase{"Empty", "", false},
        CgroupCase{"LegacyService",
                   "12:pids:/system.slice/cron.service\n"
                   "1:name=systemd:/system.slice/cron.service\n",
                   true},
        CgroupCase{"LegacyControllerOnly", "4:memory:/system.slice/cron.service\n", false},
        CgroupCase{"Hybrid", "9:name=systemd:/\n8:pids:/\n4:memory:/process_api/818f\n0::/\n",
                   false},
        CgroupCase{"Malformed", "system.slice\n", false}),
    test::CaseName());

struct ProgramPathCase {
  std::string name;
  std::string path;
  bool system;
};

class ProgramPaths : public testing::TestWithParam<ProgramPathCase> {};

TEST_P(ProgramPaths, AreTheSystemsInItsOwnFoldersOnly) {
  EXPECT_EQ(is_system_program_path(GetParam().path), GetParam().system);
}

// In these cases a program path must be absolute and lie strictly inside /usr, /bin, /sbin, /lib,
// /lib64 or /opt. "/usrx" and the folder "/lib64" itself do not count.
INSTANTIATE_TEST_SUITE_P(
    Table, ProgramPaths,
    testing::Values(ProgramPathCase{"UsrBin", "/usr/bin/pipewire", true},
                    ProgramPathCase{"UsrLibexec", "/usr/libexec/gdm-x-session", true},
                    ProgramPathCase{"Bin", "/bin/systemd", true},
                    ProgramPathCase{"Sbin", "/sbin/lightdm", true},
                    ProgramPathCase{"Lib", "/lib/systemd/systemd", true},
                    ProgramPathCase{"Lib64", "/lib64/ld-linux-x86-64.so.2", true},
                    ProgramPathCase{"Opt", "/opt/vendor/bin/tool", true},
                    ProgramPathCase{"Home", "/home/alice/.local/bin/pipewire", false},
                    ProgramPathCase{"Tmp", "/tmp/systemd", false},
                    ProgramPathCase{"UsrLocalLookAlike", "/usrx/bin/pipewire", false},
                    ProgramPathCase{"LibFolderItself", "/lib64", false},
                    ProgramPathCase{"Relative", "usr/bin/pipewire", false},
                    ProgramPathCase{"Empty", "", false}),
    test::CaseName());

// All four ids are 1000, and every other field keeps its default, so the process is neither kernel
// thread, service nor system program.
ProcessInfo users_process(std::uint32_t pid, std::string name) {
  ProcessInfo process;
  process.pid = pid;
  process.name = std::move(name);
  process.owner = UserIds{1000, 1000, 1000, 1000};
  return process;
}

// The same, run from a root-owned executable in the system's folders.
ProcessInfo users_system_program(std::uint32_t pid, std::string name) {
  ProcessInfo process = users_process(pid, std::move(name));
  process.system_program = true;
  return process;
}

// The user's own processes of a GNOME session on Debian 12, named as the
// process table names them (the executable's file name): closing one of the
// session's parts would end the session, its applications are the user's.
TEST(ProtectedProcesses, KeepEachPartOfAGnomeSessionAndNoneOfItsApplications) {
  // The program's own process is pid 700 of user 1000, with executable name talvo.
  const OwnProcess own{.pid = 700, .uid = 1000, .executable_name = "talvo"};
  std::uint32_t pid = 900;
  for (const std::string_view part :
       {"Xwayland", "Xorg", "gnome-shell", "dbus-daemon", "systemd", "pipewire", "wireplumber",
        "gdm-wayland-session", "gdm-x-session", "gnome-session-binary", "gnome-session-ctl"}) {
    // ++pid gives each process a fresh id from 901 up, away from the own pid 700. The same name
    // counts as a session part only when it comes from a system program.
    EXPECT_TRUE(is_protected_process(users_system_program(++pid, std::string(part)), own)) << part;
    // The user's own program of that name is theirs to close.
    EXPECT_FALSE(is_protected_process(users_process(++pid, std::string(part)), own)) << part;
  }
  // Applications run from the system's folders are still the user's to close.
  for (const std::string_view application :
       {"firefox-esr", "gnome-terminal-server", "nautilus", "evince", "gnome-text-editor",
        "soffice.bin", "thunderbird", "gnome-calculator"}) {
    EXPECT_FALSE(is_protected_process(users_system_program(++pid, std::string(application)), own))
        << application;
  }
}

TEST(ProtectedProcesses, AreTheSystemsTheSessionsOtherUsersAndTheProgramsOwn) {
  const OwnProcess own{.pid = 700, .uid = 1000, .executable_name = "talvo"};
  EXPECT_FALSE(is_protected_process(users_process(800, "python3.11"), own));

  // No name of the program's own hides another program: its own processes
  // are known by their ids.
  for (const std::string_view name : {"talvo", "talvo-miner", "webkitwebprocess-x", "TALVO"}) {
    EXPECT_FALSE(is_protected_process(users_process(809, std::string(name)), own)) << name;
  }
  // A system program that the own pid 700 started is protected, and so is a process named talvo
  // under it.
  ProcessInfo started_by_the_program = users_system_program(810, "bwrap");
  started_by_the_program.parent_pid = 700;
  ProcessInfo copy_of_the_program = users_process(811, "talvo");
  copy_of_the_program.parent_pid = 700;
  // A program of the user's that the program started is still theirs.
  ProcessInfo users_started_by_the_program = users_process(812, "encrypter");
  users_started_by_the_program.parent_pid = 700;
  EXPECT_FALSE(is_protected_process(users_started_by_the_program, own));

  // Pid 1 and the own pid 700 are protected whatever their names, as is a system program named
  // talvo or WebKitWebProcess in any case.
  std::vector<ProcessInfo> protected_ones = {users_process(1, "python3.11"),
                                             users_process(700, "python3.11"),
                                             users_system_program(801, "Xorg"),
                                             users_system_program(802, "talvo"),
                                             users_system_program(803, "WebKitWebProcess"),
                                             started_by_the_program,
                                             copy_of_the_program};
  ProcessInfo kernel = users_process(804, "kworker/0:1");
  kernel.kernel_thread = true;
  ProcessInfo service = users_process(805, "python3.11");
  service.system_service = true;
  ProcessInfo other_user = users_process(806, "python3.11");
  other_user.owner = UserIds{1001, 1001, 1001, 1001};
  ProcessInfo set_user_id = users_process(807, "python3.11");
  // Real id 1000 with effective, saved and filesystem ids 0 is not wholly the user's, so it is
  // protected.
  set_user_id.owner = UserIds{1000, 0, 0, 0};
  ProcessInfo unknown_owner = users_process(808, "python3.11");
  // An owner that could not be read is treated as another user's.
  unknown_owner.owner.reset();
  protected_ones.insert(protected_ones.end(),
                        {kernel, service, other_user, set_user_id, unknown_owner});
  for (const ProcessInfo& process : protected_ones) {
    EXPECT_TRUE(is_protected_process(process, own)) << process.pid << " " << process.name;
  }
}

}  // namespace
}  // namespace talvo::platform
