/*
 * Tests how process readings become the process table. system_load_between turns two timed
 * readings into CPU shares. snapshot_of then groups processes by name, leaves out the program's
 * own process and children, flagged system programs of the session and web views, and other users'
 * and services' processes, then sorts by memory and cuts to a limit. Script names come from the
 * command line, and program_processes finds the pids a stop by row name would take. Fixture tests
 * write a /proc tree and read it back through platform::list_processes, and the last test reads
 * this machine.
 */
#include "system/process_snapshot.h"

#include <gtest/gtest.h>

#include <fstream>

#include "kit/probe_process.h"
#include "kit/temp_folder.h"
#include "platform/proc/program_name.h"
#include "store/command_records.h"
#include "system/memory_units.h"
#include "system/process_stop.h"
#include "system/rounding.h"

namespace talvo {
namespace {

// kOwn is the program's own process. kUnknownOwn has no executable name, so no process is left out
// by name.
constexpr std::uint32_t kUser = 1000;
const platform::OwnProcess kOwn{.pid = 4242, .uid = kUser, .executable_name = "talvo"};
const platform::OwnProcess kUnknownOwn{.pid = 4242, .uid = kUser, .executable_name = ""};

// Builds a process owned by user 1000 (all four ids) with resident memory in bytes. Without a pid
// argument every entry gets pid 10, never kOwn's 4242.
ProcessLoad load(std::string name, std::uint64_t bytes, double cpu = 0.0, std::uint32_t pid = 10) {
  ProcessLoad entry;
  entry.process.pid = pid;
  entry.process.name = std::move(name);
  entry.process.owner = platform::UserIds{kUser, kUser, kUser, kUser};
  entry.process.resident_bytes = bytes;
  entry.cpu_percent = cpu;
  return entry;
}

ProcessRow row(std::string name, std::uint64_t mem_mb, std::uint32_t cpu) {
  return {.name = std::move(name), .mem_mb = mem_mb, .cpu = cpu};
}

// The rows without their counts and command lines.
std::vector<ProcessRow> bare(std::vector<ProcessRow> rows) {
  for (ProcessRow& row : rows) {
    row.count = 0;
    row.commands.clear();
  }
  return rows;
}

// A 16'384 MiB machine with 10'000 MiB free, so 6'384 MiB is used, and a global CPU of 12.5 % that
// shows as 13.
SystemLoad machine(std::vector<ProcessLoad> processes, unsigned processors = 4) {
  return {.memory = {16'384 * kMebibyte, 10'000 * kMebibyte},
          .memory_read = true,
          .cpu_percent = 12.5,
          .processors = processors,
          .processes = std::move(processes)};
}

// 300 MiB and 200 MiB under one name make one 500 MiB row with a count of 2 and one command per
// process, here just the name since no arguments are set.
TEST(ProcessGroups, SumTheMemoryOfOneNameAcrossProcesses) {
  const SystemSnapshot snapshot = snapshot_of(
      machine({load("chrome.exe", 314'572'800), load("chrome.exe", 209'715'200)}), 8, kOwn);
  ASSERT_EQ(snapshot.processes.size(), 1u);
  EXPECT_EQ(snapshot.processes[0],
            (ProcessRow{"chrome.exe", 500, 0, 2, {"chrome.exe", "chrome.exe"}}));
}

// Two processes of 629'146 bytes (0.6 MiB each) pass as one 1 MiB row because the floor applies to
// the group's sum. A lone 900 KiB process stays under it and is dropped.
TEST(ProcessGroups, SmallProcessesCountTogetherAgainstTheMebibyteFloor) {
  EXPECT_EQ(
      bare(
          snapshot_of(machine({load("a", 629'146), load("a", 629'146)}), 8, kUnknownOwn).processes),
      (std::vector<ProcessRow>{row("a", 1, 0)}));
  EXPECT_TRUE(snapshot_of(machine({load("b", 900 * 1024)}), 8, kUnknownOwn).processes.empty());
}

// Grouping is case-sensitive, and the 3 MiB row sorts ahead of the 2 MiB one.
TEST(ProcessGroups, NamesDifferingInCaseAreTwoRows) {
  const SystemSnapshot snapshot =
      snapshot_of(machine({load("Chrome.exe", 2 * kMebibyte), load("chrome.exe", 3 * kMebibyte)}),
                  8, kUnknownOwn);
  EXPECT_EQ(bare(snapshot.processes),
            (std::vector<ProcessRow>{row("chrome.exe", 3, 0), row("Chrome.exe", 2, 0)}));
}

// Same as load but flagged as a system program, the flag the session and web-view exclusions below
// depend on.
ProcessLoad system_load(std::string name, std::uint64_t bytes) {
  ProcessLoad entry = load(std::move(name), bytes);
  entry.process.system_program = true;
  return entry;
}

// The program is known by its id and its children by their parent; a name
// that merely begins like the program's hides nothing.
TEST(ProcessGroups, TheWebViewAndTheProgramItselfAreLeftOut) {
  // Pid 4242 is left out as the program, and pid 4243 as its child whatever its name. The three
  // web-view names go as system programs, while talvo-miner stays despite its prefix.
  ProcessLoad own = load("talvo", 90 * kMebibyte, 0.0, kOwn.pid);
  ProcessLoad child = system_load("bwrap", 90 * kMebibyte);
  child.process.pid = 4243;
  child.process.parent_pid = kOwn.pid;
  const SystemSnapshot snapshot =
      snapshot_of(machine({system_load("MsEdgeWebView2.exe", 90 * kMebibyte),
                           system_load("WebKitWebProcess", 90 * kMebibyte),
                           system_load("WebKitNetworkProcess", 90 * kMebibyte), own, child,
                           load("talvo-miner", 7 * kMebibyte), load("notepad.exe", 5 * kMebibyte)}),
                  8, kOwn);
  EXPECT_EQ(bare(snapshot.processes),
            (std::vector<ProcessRow>{row("talvo-miner", 7, 0), row("notepad.exe", 5, 0)}));
}

// Closing them would end or break the session: they are never offered. The
// user's own programs of those names are theirs.
TEST(ProcessGroups, TheDesktopSessionsOwnProcessesAreLeftOut) {
  // The session's Xorg, gnome-shell, pipewire, dbus-daemon and gnome-session-b are flagged system
  // programs and vanish. The user's own 3 MiB pipewire stays as a row.
  const SystemSnapshot snapshot = snapshot_of(
      machine({system_load("Xorg", 300 * kMebibyte), system_load("gnome-shell", 400 * kMebibyte),
               system_load("pipewire", 20 * kMebibyte), system_load("dbus-daemon", 8 * kMebibyte),
               system_load("gnome-session-b", 30 * kMebibyte), load("firefox", 200 * kMebibyte),
               load("pipewire", 3 * kMebibyte)}),
      8, kOwn);
  EXPECT_EQ(bare(snapshot.processes),
            (std::vector<ProcessRow>{row("firefox", 200, 0), row("pipewire", 3, 0)}));
}

TEST(ProcessGroups, AnUnknownOwnNameLeavesNothingOut) {
  EXPECT_EQ(snapshot_of(machine({load("x", 5 * kMebibyte)}), 8, kUnknownOwn).processes.size(), 1u);
}

TEST(ProcessGroups, InvalidNameBytesAreReplaced) {
  // The invalid byte 0xFF is replaced with U+FFFD, written as its UTF-8 bytes EF BF BD.
  EXPECT_EQ(snapshot_of(machine({load("a\xff", 5 * kMebibyte)}), 8, kUnknownOwn).processes[0].name,
            "a\xEF\xBF\xBD");
}

struct CpuCase {
  double sum;
  unsigned processors;
  std::uint32_t cpu;
};

TEST(ProcessGroups, CpuIsAShareOfTheWholeMachineRoundedAwayFromZero) {
  // The row's CPU is the summed percent divided by the processor count: 10 / 4 = 2.5 rounds to 3,
  // 250 / 8 = 31.25 to 31 and 1.9 / 4 = 0.475 to 0. A count of 0 leaves 50 as it is.
  for (const CpuCase& c :
       {CpuCase{10.0, 4, 3}, CpuCase{250.0, 8, 31}, CpuCase{1.9, 4, 0}, CpuCase{50.0, 0, 50}}) {
    const std::vector<ProcessRow> rows = group_processes(
        {{.name = "p", .memory_bytes = 2 * kMebibyte, .cpu_percent = c.sum}}, c.processors);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].cpu, c.cpu) << c.sum << " on " << c.processors;
  }
}

TEST(ProcessSnapshot, RowsAreSortedByMemoryAndCutToTheLimit) {
  const SystemLoad loads = machine(
      {load("a", 900 * kMebibyte), load("b", 2148 * kMebibyte), load("c", 920 * kMebibyte)});
  // With limit 2, b (2148) and c (920) are kept and a (900) is cut. Limit 0 empties the rows, but
  // the machine totals are still filled in.
  EXPECT_EQ(bare(snapshot_of(loads, 2, kUnknownOwn).processes),
            (std::vector<ProcessRow>{row("b", 2148, 0), row("c", 920, 0)}));
  const SystemSnapshot none = snapshot_of(loads, 0, kUnknownOwn);
  EXPECT_TRUE(none.processes.empty());
  EXPECT_EQ(none.total_mem_mb, 16'384u);
  EXPECT_EQ(none.used_mem_mb, 6'384u);
  EXPECT_EQ(none.cpu_global, 13u);
}

TEST(ProcessSnapshot, EqualMemoryKeepsTheOrderNamesFirstAppeared) {
  // Ties keep first-seen order, so z stays before a.
  EXPECT_EQ(bare(snapshot_of(machine({load("z", 5 * kMebibyte), load("a", 5 * kMebibyte)}), 8,
                             kUnknownOwn)
                     .processes),
            (std::vector<ProcessRow>{row("z", 5, 0), row("a", 5, 0)}));
}

// One process of a fixture /proc: its stat, statm (pages of 4 KiB), status,
// cmdline, cgroup and exe link, as the kernel writes them.
struct FixtureProcess {
  std::uint32_t pid;
  std::string executable;
  std::vector<std::string> arguments;
  std::uint32_t uid;
  std::string cgroup;
  // Written as statm's second field, in pages of 4 KiB.
  std::uint64_t resident_pages;
};

// Writes one process folder: the command name in stat and status is cut to 15 characters, cmdline
// ends each argument with a NUL, and exe is a symbolic link to the executable path.
void write_process(const std::filesystem::path& root, const FixtureProcess& process) {
  namespace fs = std::filesystem;
  const fs::path folder = root / std::to_string(process.pid);
  fs::create_directories(folder);
  const std::string comm = fs::path(process.executable).filename().string().substr(0, 15);
  std::ofstream(folder / "stat") << process.pid << " (" << comm
                                 << ") S 1 2 3 4 5 4194560 7 8 9 10 11 12 13 14 15 16 17 18 19 "
                                    "20 21 22 23\n";
  std::ofstream(folder / "statm") << "20000 " << process.resident_pages << " 900 300 0 2000 0\n";
  const std::string id = std::to_string(process.uid);
  std::ofstream(folder / "status")
      << "Name:\t" << comm << "\nUid:\t" << id << "\t" << id << "\t" << id << "\t" << id << "\n";
  std::ofstream cmdline(folder / "cmdline", std::ios::binary);
  for (const std::string& argument : process.arguments) cmdline << argument << '\0';
  std::ofstream(folder / "cgroup") << process.cgroup;
  fs::create_symlink(process.executable, folder / "exe");
}

// With 4 KiB pages, 1 MiB is 256 pages, so 10 * kPagesPerMebibyte is a 10 MiB process.
constexpr std::uint64_t kPagesPerMebibyte = 256;
// The cgroup line of user 1000's session scope. Pid 2005's line names system.slice instead, and
// that process is left out.
const std::string kUserCgroup = "0::/user.slice/user-1000.slice/session-2.scope\n";

// Two Python scripts (one of them twice), an interactive shell, a service's
// Python by its cgroup line, and another user's Python script.
std::vector<platform::ProcessInfo> fixture_table(const std::filesystem::path& root) {
  // Pids 2001 and 2003 run one script with different arguments, and 2002 puts an option before its
  // script. The executable is python3.11 although argv[0] says python3.
  const std::vector<FixtureProcess> processes = {
      {2001,
       "/usr/bin/python3.11",
       {"/usr/bin/python3", "/home/u/backup.py"},
       1000,
       kUserCgroup,
       10 * kPagesPerMebibyte},
      {2002,
       "/usr/bin/python3.11",
       {"python3", "-u", "sync.py", "--now"},
       1000,
       kUserCgroup,
       15 * kPagesPerMebibyte},
      {2003,
       "/usr/bin/python3.11",
       {"/usr/bin/python3", "/home/u/backup.py", "--again"},
       1000,
       kUserCgroup,
       10 * kPagesPerMebibyte},
      {2004, "/usr/bin/bash", {"-bash"}, 1000, kUserCgroup, 5 * kPagesPerMebibyte},
      {2005,
       "/usr/bin/python3.11",
       {"/usr/bin/python3", "/usr/sbin/unattended-upgrade-shutdown"},
       1000,
       "0::/system.slice/unattended-upgrades.service\n",
       40 * kPagesPerMebibyte},
      {2006,
       "/usr/bin/python3.11",
       {"python3", "backup.py"},
       1001,
       "0::/user.slice/user-1001.slice/session-5.scope\n",
       30 * kPagesPerMebibyte},
  };
  for (const FixtureProcess& process : processes) write_process(root, process);
  // list_processes reads the written tree back, so the tests see the table through the same reader
  // as the program.
  return platform::list_processes(root);
}

// Own pid 2999 is absent from the table, so no fixture process is left out as the program.
const platform::OwnProcess kFixtureOwn{.pid = 2999, .uid = 1000, .executable_name = "talvo"};

TEST(ProcessGroupsOnAFixtureTable, NameScriptsAndLeaveOutServicesAndOtherUsers) {
  const test::TempFolder root;
  SystemLoad load = machine({});
  for (const platform::ProcessInfo& process : fixture_table(root.path())) {
    load.processes.push_back({.process = process, .cpu_percent = 0.0});
  }
  ASSERT_EQ(load.processes.size(), 6u);
  const SystemSnapshot snapshot = snapshot_of(load, 8, kFixtureOwn);
  // backup.py joins 2001 and 2003 into 10 + 10 = 20 MiB, named after the script with the
  // executable's file name in parentheses. sync.py is found past the -u option, and bash keeps its
  // plain name while its command stays -bash. 2005 (system.slice) and 2006 (uid 1001) do not
  // appear.
  EXPECT_EQ(
      snapshot.processes,
      (std::vector<ProcessRow>{
          {"backup.py (python3.11)",
           20,
           0,
           2,
           {"/usr/bin/python3 /home/u/backup.py", "/usr/bin/python3 /home/u/backup.py --again"}},
          {"sync.py (python3.11)", 15, 0, 1, {"python3 -u sync.py --now"}},
          {"bash", 5, 0, 1, {"-bash"}}}));
}

TEST(ProcessGroupsOnAFixtureTable, AStopTakesTheGroupOfThatNameAndNothingElse) {
  const test::TempFolder root;
  const std::vector<platform::ProcessInfo> table = fixture_table(root.path());
  // Collects the pids program_processes returns for a lower-case row name.
  const auto pids = [&](std::string_view lower) {
    std::vector<std::uint32_t> found;
    for (const auto& process : program_processes(table, lower, kFixtureOwn)) {
      found.push_back(process.pid);
    }
    return found;
  };
  EXPECT_EQ(pids("backup.py (python3.11)"), (std::vector<std::uint32_t>{2001, 2003}));
  EXPECT_EQ(pids("bash"), (std::vector<std::uint32_t>{2004}));
  // The service's and the other user's Python are never taken, by any name.
  EXPECT_TRUE(pids("python3.11").empty());
  EXPECT_TRUE(pids("unattended-upgrade-shutdown (python3.11)").empty());
}

TEST(Rounding, HalvesGoAwayFromZeroAndOddValuesStopAtTheRange) {
  // Halves round away from zero. Negatives and NaN give 0, and values past the range stop at
  // 4'294'967'295, the largest uint32.
  EXPECT_EQ(rounded_u32(2.5), 3u);
  EXPECT_EQ(rounded_u32(2.49), 2u);
  EXPECT_EQ(rounded_u32(-3.0), 0u);
  EXPECT_EQ(rounded_u32(std::nan("")), 0u);
  EXPECT_EQ(rounded_u32(1e12), 4'294'967'295u);
}

// Sets only pid, start time and CPU ticks; pid 6 below keeps its pid but changes its start time,
// and counts as a new process.
platform::ProcessInfo process(std::uint32_t pid, std::uint64_t start, std::uint64_t ticks) {
  platform::ProcessInfo info;
  info.pid = pid;
  info.start_ticks = start;
  info.cpu_ticks = ticks;
  return info;
}

TEST(SystemLoad, CpuUseIsMeasuredBetweenTheTwoReadings) {
  const auto start = std::chrono::steady_clock::time_point{};
  const SystemReading before{start, {process(5, 1, 100), process(6, 1, 100)}, {}, {{100, 1000}}};
  // 0.2 s later: pid 5 used 10 ticks (0.1 s: 50 %); pid 6 is another process now.
  const SystemReading after{start + std::chrono::milliseconds(200),
                            {process(5, 1, 110), process(6, 2, 500), process(7, 1, 40)},
                            platform::MemoryTotals{100, 40},
                            {{150, 1100}}};
  // Third argument: 100 clock ticks per second; fourth: 2 processors. Pid 5 used 10 ticks, 0.1 s
  // of 0.2 s, so 50 % of one processor. Pid 6 restarted and pid 7 has no earlier reading, so both
  // show 0. The machine pair rising by 50 and 100 gives 50 %, and memory comes from the later
  // reading.
  const SystemLoad loaded = system_load_between(before, after, 100, 2);
  ASSERT_EQ(loaded.processes.size(), 3u);
  EXPECT_DOUBLE_EQ(loaded.processes[0].cpu_percent, 50.0);
  EXPECT_DOUBLE_EQ(loaded.processes[1].cpu_percent, 0.0);
  EXPECT_DOUBLE_EQ(loaded.processes[2].cpu_percent, 0.0);
  EXPECT_DOUBLE_EQ(loaded.cpu_percent, 50.0);
  EXPECT_EQ(loaded.memory.total_bytes, 100u);
  EXPECT_TRUE(loaded.memory_read);
  EXPECT_EQ(loaded.processors, 2u);
}

TEST(SystemLoad, MemoryThatCannotBeReadIsAnsweredWithItsReason) {
  const auto start = std::chrono::steady_clock::time_point{};
  const SystemReading before{start, {}, {}, {{100, 1000}}};
  const SystemReading after{
      start + std::chrono::milliseconds(200), {}, std::nullopt, {{150, 1100}}};
  // A later reading without memory totals marks memory unread. The snapshot names /proc/meminfo as
  // the reason, and the JSON answer gives null totals rather than zeros.
  const SystemLoad loaded = system_load_between(before, after, 100, 2);
  EXPECT_FALSE(loaded.memory_read);
  const SystemSnapshot snapshot = snapshot_of(loaded, 8, kOwn);
  EXPECT_EQ(snapshot.memory_unread, "Mémoire illisible : /proc/meminfo");
  const Json answer = system_snapshot_to_value(snapshot);
  EXPECT_TRUE(answer["total_mem_mb"].is_null());
  EXPECT_TRUE(answer["used_mem_mb"].is_null());
  // With memory read, memory_unread stays empty.
  EXPECT_EQ(snapshot_of(machine({}), 8, kOwn).memory_unread, std::nullopt);
}

TEST(ProcessSnapshotOnThisMachine, ListsAProcessOfTheTestWithItsMemory) {
  // The probe's name carries this test's pid, so the row found is this run's probe and not another
  // copy's.
  test::ProbeProcess probe("snapshot-probe-" + std::to_string(platform::own_process_id()));
  ASSERT_TRUE(probe.wait_until_listed());
  // A limit of a million rows keeps the table from being cut before the probe is found.
  const SystemSnapshot snapshot = take_system_snapshot(1'000'000);
  EXPECT_GT(snapshot.total_mem_mb, 0u);
  EXPECT_LE(snapshot.used_mem_mb, snapshot.total_mem_mb);
  const auto row = std::ranges::find(snapshot.processes,
                                     "snapshot-probe-" + std::to_string(platform::own_process_id()),
                                     &ProcessRow::name);
  ASSERT_NE(row, snapshot.processes.end());
  EXPECT_GE(row->mem_mb, 1u);
  // This process is left out; other copies of the test program may be listed,
  // so it is told by its command line (ctest names the case in it).
  const auto own = platform::read_process_info(platform::own_process_id());
  ASSERT_TRUE(own);
  // shown_command_line gives the text that rows list in commands, so the two can be compared
  // directly.
  const std::string own_command = platform::shown_command_line(*own);
  for (const ProcessRow& listed : snapshot.processes) {
    EXPECT_EQ(std::ranges::find(listed.commands, own_command), listed.commands.end())
        << listed.name;
  }
}

}  // namespace
}  // namespace talvo
