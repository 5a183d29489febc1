#include "system/process_snapshot.h"

#include <gtest/gtest.h>

#include "kit/probe_process.h"
#include "system/memory_units.h"
#include "system/rounding.h"

namespace talvo {
namespace {

ProcessLoad load(std::string name, std::uint64_t bytes, double cpu = 0.0, std::uint32_t pid = 10) {
  ProcessLoad entry;
  entry.process.pid = pid;
  entry.process.name = std::move(name);
  entry.process.resident_bytes = bytes;
  entry.cpu_percent = cpu;
  return entry;
}

SystemLoad machine(std::vector<ProcessLoad> processes, unsigned processors = 4) {
  return {.memory = {16'384 * kMebibyte, 10'000 * kMebibyte},
          .cpu_percent = 12.5,
          .processors = processors,
          .processes = std::move(processes)};
}

TEST(ProcessGroups, SumTheMemoryOfOneNameAcrossProcesses) {
  const SystemSnapshot snapshot = snapshot_of(
      machine({load("chrome.exe", 314'572'800), load("chrome.exe", 209'715'200)}), 8, "talvo");
  ASSERT_EQ(snapshot.processes.size(), 1u);
  EXPECT_EQ(snapshot.processes[0], (ProcessRow{"chrome.exe", 500, 0}));
}

TEST(ProcessGroups, SmallProcessesCountTogetherAgainstTheMebibyteFloor) {
  EXPECT_EQ(snapshot_of(machine({load("a", 629'146), load("a", 629'146)}), 8, "").processes,
            (std::vector<ProcessRow>{{"a", 1, 0}}));
  EXPECT_TRUE(snapshot_of(machine({load("b", 900 * 1024)}), 8, "").processes.empty());
}

TEST(ProcessGroups, NamesDifferingInCaseAreTwoRows) {
  const SystemSnapshot snapshot = snapshot_of(
      machine({load("Chrome.exe", 2 * kMebibyte), load("chrome.exe", 3 * kMebibyte)}), 8, "");
  EXPECT_EQ(snapshot.processes,
            (std::vector<ProcessRow>{{"chrome.exe", 3, 0}, {"Chrome.exe", 2, 0}}));
}

TEST(ProcessGroups, TheWebViewAndTheProgramItselfAreLeftOut) {
  const SystemSnapshot snapshot = snapshot_of(
      machine({load("MsEdgeWebView2.exe", 90 * kMebibyte), load("WebKitWebProcess", 90 * kMebibyte),
               load("WebKitNetworkProcess", 90 * kMebibyte), load("Talvo.exe", 90 * kMebibyte),
               load("talvo", 90 * kMebibyte), load("notepad.exe", 5 * kMebibyte)}),
      8, "talvo");
  EXPECT_EQ(snapshot.processes, (std::vector<ProcessRow>{{"notepad.exe", 5, 0}}));
}

// Closing them would end or break the session: they are never offered.
TEST(ProcessGroups, TheDesktopSessionsOwnProcessesAreLeftOut) {
  const SystemSnapshot snapshot = snapshot_of(
      machine({load("Xorg", 300 * kMebibyte), load("gnome-shell", 400 * kMebibyte),
               load("pipewire", 20 * kMebibyte), load("dbus-daemon", 8 * kMebibyte),
               load("gnome-session-b", 30 * kMebibyte), load("firefox", 200 * kMebibyte)}),
      8, "talvo");
  EXPECT_EQ(snapshot.processes, (std::vector<ProcessRow>{{"firefox", 200, 0}}));
}

TEST(ProcessGroups, AnUnknownOwnNameLeavesNothingOut) {
  EXPECT_EQ(snapshot_of(machine({load("x", 5 * kMebibyte)}), 8, "").processes.size(), 1u);
}

TEST(ProcessGroups, InvalidNameBytesAreReplaced) {
  EXPECT_EQ(snapshot_of(machine({load("a\xff", 5 * kMebibyte)}), 8, "").processes[0].name,
            "a\xEF\xBF\xBD");
}

struct CpuCase {
  double sum;
  unsigned processors;
  std::uint32_t cpu;
};

TEST(ProcessGroups, CpuIsAShareOfTheWholeMachineRoundedAwayFromZero) {
  for (const CpuCase& c :
       {CpuCase{10.0, 4, 3}, CpuCase{250.0, 8, 31}, CpuCase{1.9, 4, 0}, CpuCase{50.0, 0, 50}}) {
    const std::vector<ProcessRow> rows =
        group_processes({{"p", 2 * kMebibyte, c.sum}}, c.processors);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].cpu, c.cpu) << c.sum << " on " << c.processors;
  }
}

TEST(ProcessSnapshot, RowsAreSortedByMemoryAndCutToTheLimit) {
  const SystemLoad loads = machine(
      {load("a", 900 * kMebibyte), load("b", 2148 * kMebibyte), load("c", 920 * kMebibyte)});
  EXPECT_EQ(snapshot_of(loads, 2, "").processes,
            (std::vector<ProcessRow>{{"b", 2148, 0}, {"c", 920, 0}}));
  const SystemSnapshot none = snapshot_of(loads, 0, "");
  EXPECT_TRUE(none.processes.empty());
  EXPECT_EQ(none.total_mem_mb, 16'384u);
  EXPECT_EQ(none.used_mem_mb, 6'384u);
  EXPECT_EQ(none.cpu_global, 13u);
}

TEST(ProcessSnapshot, EqualMemoryKeepsTheOrderNamesFirstAppeared) {
  EXPECT_EQ(
      snapshot_of(machine({load("z", 5 * kMebibyte), load("a", 5 * kMebibyte)}), 8, "").processes,
      (std::vector<ProcessRow>{{"z", 5, 0}, {"a", 5, 0}}));
}

TEST(Rounding, HalvesGoAwayFromZeroAndOddValuesStopAtTheRange) {
  EXPECT_EQ(rounded_u32(2.5), 3u);
  EXPECT_EQ(rounded_u32(2.49), 2u);
  EXPECT_EQ(rounded_u32(-3.0), 0u);
  EXPECT_EQ(rounded_u32(std::nan("")), 0u);
  EXPECT_EQ(rounded_u32(1e12), 4'294'967'295u);
}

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
  const SystemLoad loaded = system_load_between(before, after, 100, 2);
  ASSERT_EQ(loaded.processes.size(), 3u);
  EXPECT_DOUBLE_EQ(loaded.processes[0].cpu_percent, 50.0);
  EXPECT_DOUBLE_EQ(loaded.processes[1].cpu_percent, 0.0);
  EXPECT_DOUBLE_EQ(loaded.processes[2].cpu_percent, 0.0);
  EXPECT_DOUBLE_EQ(loaded.cpu_percent, 50.0);
  EXPECT_EQ(loaded.memory.total_bytes, 100u);
  EXPECT_EQ(loaded.processors, 2u);
}

TEST(ProcessSnapshotOnThisMachine, ListsAProcessOfTheTestWithItsMemory) {
  const test::ProbeProcess probe("snapshot-probe-" + std::to_string(platform::own_process_id()));
  ASSERT_TRUE(probe.wait_until_listed());
  const SystemSnapshot snapshot = take_system_snapshot(1'000'000);
  EXPECT_GT(snapshot.total_mem_mb, 0u);
  EXPECT_LE(snapshot.used_mem_mb, snapshot.total_mem_mb);
  const auto row = std::ranges::find(snapshot.processes,
                                     "snapshot-probe-" + std::to_string(platform::own_process_id()),
                                     &ProcessRow::name);
  ASSERT_NE(row, snapshot.processes.end());
  EXPECT_GE(row->mem_mb, 1u);
  for (const ProcessRow& listed : snapshot.processes) {
    EXPECT_FALSE(listed.name.starts_with(own_executable_stem())) << listed.name;
  }
}

}  // namespace
}  // namespace talvo
