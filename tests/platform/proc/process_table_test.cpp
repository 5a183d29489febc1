/*
 * Tests the process table. The text parsers for stat, statm, io, meminfo and the cpu line are
 * checked on fixed inputs. list_processes is checked against this process and against children
 * started through the test kit. kill_process must check the start time, exe link names must handle
 * a " (deleted)" suffix, and a fake root must give empty results. Children are watched by polling
 * with eventually until the table shows the expected state.
 */
#include "platform/proc/process_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "kit/case_name.h"
#include "kit/child_process.h"
#include "kit/eventually.h"
#include "kit/temp_folder.h"
#include "platform/proc/executable_path.h"

namespace talvo::platform {
namespace {

// Fields 1 to 24 of a stat line with the given name, flags, times and pages.
std::string stat_line(std::string_view name, std::string_view rest_after_state = "") {
  // In the default tail, flags 4194560 is field 9, utime 11 and stime 12 are fields 14 and 15, and
  // starttime 19 is field 22.
  const std::string tail = rest_after_state.empty()
                               ? " 1 2 3 4 5 4194560 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22"
                               : std::string(rest_after_state);
  // The name goes between parentheses unescaped. The Parentheses case expects the whole "a) S (b",
  // so the name runs to the last closing parenthesis.
  return "42 (" + std::string(name) + ") S" + tail + "\n";
}

struct StatCase {
  std::string name;
  std::string line;
  std::optional<std::string> comm;
};

void PrintTo(const StatCase& c, std::ostream* out) {
  *out << c.name;
}

class StatLines : public testing::TestWithParam<StatCase> {};

TEST_P(StatLines, GiveTheNameInParentheses) {
  const std::optional<StatFields> fields = parse_stat_line(GetParam().line);
  ASSERT_EQ(fields.has_value(), GetParam().comm.has_value());
  if (fields) {
    EXPECT_EQ(fields->comm, *GetParam().comm);
  }
}

// TooShort stops three numbers after the state. NotANumber puts "x" in the flags field, field 9,
// which must make the whole line fail.
INSTANTIATE_TEST_SUITE_P(
    Table, StatLines,
    testing::Values(StatCase{"Plain", stat_line("bash"), "bash"},
                    StatCase{"Blanks", stat_line("Web Content"), "Web Content"},
                    StatCase{"Parentheses", stat_line("a) S (b"), "a) S (b"},
                    StatCase{"Empty", "", std::nullopt},
                    StatCase{"NoClosing", "42 (bash S 1 2", std::nullopt},
                    StatCase{"TooShort", "42 (bash) S 1 2 3\n", std::nullopt},
                    StatCase{"NotANumber",
                             stat_line("x",
                                       " 1 2 3 4 5 x 7 8 9 10 11 12 13 14 15 16 17 "
                                       "18 19 20 21 22"),
                             std::nullopt}),
    test::CaseName());

// cpu_ticks adds utime and stime, 11 + 12 = 23, and start_ticks is starttime, 19.
TEST(StatLine, ReadsTimesAndStart) {
  const auto fields = parse_stat_line(stat_line("x"));
  ASSERT_TRUE(fields);
  EXPECT_EQ(fields->state, 'S');
  EXPECT_EQ(fields->flags, 4194560u);
  EXPECT_EQ(fields->cpu_ticks, 11u + 12u);
  EXPECT_EQ(fields->start_ticks, 19u);
}

TEST(StatmText, GivesTheResidentPages) {
  // Captured from a shell: size resident shared text lib data dt.
  EXPECT_EQ(parse_statm_resident("2207 1318 1107 211 0 150 0\n"), 1318u);
  EXPECT_EQ(parse_statm_resident("0 0 0 0 0 0 0\n"), 0u);
  EXPECT_EQ(parse_statm_resident("2207\n"), std::nullopt);
  EXPECT_EQ(parse_statm_resident("2207 13x8 1107\n"), std::nullopt);
  EXPECT_EQ(parse_statm_resident(""), std::nullopt);
}

// io needs both rchar and wchar. meminfo turns kB into bytes, 1000 × 1024 = 1024000 and 250 × 1024
// = 256000, and needs MemAvailable. The cpu total adds the first eight values, 122, leaving out
// guest 7. Busy is that total less idle 100 and iowait 4, which is 18. The cpu0 line is ignored.
TEST(ProcessTexts, IoMeminfoAndCpu) {
  using Counters = std::pair<std::uint64_t, std::uint64_t>;
  EXPECT_EQ(parse_io_counters("rchar: 100\nwchar: 200\nsyscr: 3\n"), Counters(100, 200));
  EXPECT_EQ(parse_io_counters("rchar: 100\n"), std::nullopt);
  const auto memory = parse_meminfo("MemTotal: 1000 kB\nMemFree: 10 kB\nMemAvailable: 250 kB\n");
  ASSERT_TRUE(memory);
  EXPECT_EQ(memory->total_bytes, 1024000u);
  EXPECT_EQ(memory->available_bytes, 256000u);
  EXPECT_EQ(parse_meminfo("MemTotal: 1000 kB\n"), std::nullopt);
  const auto cpu = parse_cpu_times("cpu  10 1 5 100 4 1 1 0 7 0\ncpu0 1 1 1 1\n");
  ASSERT_TRUE(cpu);
  EXPECT_EQ(cpu->total, 122u);
  EXPECT_EQ(cpu->busy, 18u);
  EXPECT_EQ(parse_cpu_times("intr 1 2 3\n"), std::nullopt);
}

// The pointer points into table and is valid only as long as that vector lives and is unchanged.
const ProcessInfo* find_pid(const std::vector<ProcessInfo>& table, std::uint32_t pid) {
  const auto found = std::ranges::find(table, pid, &ProcessInfo::pid);
  return found == table.end() ? nullptr : &*found;
}

// name is the executable's file name, and the table must come back sorted by pid.
TEST(ProcessTable, ListsThisProcessWithItsExecutableAndCounters) {
  const std::vector<ProcessInfo> table = list_processes();
  const ProcessInfo* self = find_pid(table, own_process_id());
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(self->executable, executable_path()->native());
  EXPECT_EQ(self->name, executable_path()->filename().native());
  ASSERT_TRUE(self->owner.has_value());
  EXPECT_EQ(self->owner->real, own_user_id());
  EXPECT_TRUE(is_owned_by(*self, own_user_id()));
  EXPECT_FALSE(self->kernel_thread);
  EXPECT_GT(self->resident_bytes, 0u);
  EXPECT_TRUE(self->bytes_read && self->bytes_written);
  EXPECT_TRUE(std::ranges::is_sorted(table, {}, &ProcessInfo::pid));
}

TEST(ProcessTable, StopsOnlyTheProcessThatWasListed) {
  const test::TempFolder folder;
  auto child = test::ChildProcess::start("/bin/sleep", {"1000"}, folder / "out");
  ASSERT_TRUE(child) << child.error();
  const auto pid = static_cast<std::uint32_t>(child->pid());
  const std::vector<ProcessInfo> table = list_processes();
  const ProcessInfo* listed = find_pid(table, pid);
  ASSERT_NE(listed, nullptr);

  // Another start time stands for an id that went to another process.
  EXPECT_FALSE(kill_process(pid, listed->start_ticks + 1));
  EXPECT_EQ(child->wait_for_exit(std::chrono::milliseconds(0)), std::nullopt);

  ASSERT_TRUE(kill_process(pid, listed->start_ticks));
  // 128 + 9 is the exit code expected for a child ended by signal 9, SIGKILL.
  EXPECT_EQ(child->wait_for_exit(std::chrono::seconds(30)), 128 + 9);
}

// A child that has ended but is not yet collected is told from a running one.
TEST(ProcessTable, TellsAnEndedProcessNotYetCollected) {
  const test::TempFolder folder;
  auto running = test::ChildProcess::start("/bin/sleep", {"1000"}, folder / "running");
  auto ending = test::ChildProcess::start("/bin/true", {}, folder / "ending");
  ASSERT_TRUE(running && ending);
  const auto ended_in_table = [](std::uint32_t pid) {
    const std::vector<ProcessInfo> table = list_processes();
    const ProcessInfo* listed = find_pid(table, pid);
    return listed != nullptr && listed->ended;
  };
  // Polled because the child only shows as ended once it has exited. It stays in the table until
  // wait_for_exit collects it below.
  EXPECT_TRUE(
      test::eventually([&] { return ended_in_table(static_cast<std::uint32_t>(ending->pid())); }));
  EXPECT_FALSE(ended_in_table(static_cast<std::uint32_t>(running->pid())));
  EXPECT_EQ(ending->wait_for_exit(std::chrono::seconds(30)), 0);
}

// The exe link's text beside what the kernel says of the file: a suffix
// the kernel added goes, one in the file's own name stays.
TEST(ExecutableFileName, DropsOnlyTheSuffixTheKernelAdds) {
  // names_running_file tells whether the link text, taken whole, names the running file. Where it
  // does, a " (deleted)" ending is part of the name; where it does not, exactly one such ending is
  // dropped. So "x (deleted) (deleted)" gives "x (deleted)".
  const struct {
    std::string_view link_text;
    bool names_running_file;
    std::string name;
  } cases[] = {
      {"/usr/bin/sleep", true, "sleep"},
      {"/usr/bin/sleep (deleted)", false, "sleep"},
      {"/opt/x (deleted)", true, "x (deleted)"},
      {"/opt/x (deleted) (deleted)", false, "x (deleted)"},
      {"/opt/with blanks/run me (deleted)", false, "run me"},
      {"plain", true, "plain"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(executable_file_name(c.link_text, c.names_running_file), c.name) << c.link_text;
  }
}

TEST(ProcessTable, NamesAnExecutableThatEndsInDeletedByItsWholeName) {
  const test::TempFolder folder;
  const std::filesystem::path named = folder / "x (deleted)";
  const std::filesystem::path removed = folder / "y";
  std::filesystem::copy_file("/bin/sleep", named);
  std::filesystem::copy_file("/bin/sleep", removed);
  auto kept = test::ChildProcess::start(named, {"1000"}, folder / "kept.out");
  auto gone = test::ChildProcess::start(removed, {"1000"}, folder / "gone.out");
  ASSERT_TRUE(kept && gone);
  // Removed after the start, so the kernel appends " (deleted)" to this process's exe link, while
  // the kept file's own name merely ends that way.
  std::filesystem::remove(removed);

  const std::vector<ProcessInfo> table = list_processes();
  const ProcessInfo* kept_listed = find_pid(table, static_cast<std::uint32_t>(kept->pid()));
  const ProcessInfo* gone_listed = find_pid(table, static_cast<std::uint32_t>(gone->pid()));
  ASSERT_TRUE(kept_listed && gone_listed);
  EXPECT_EQ(kept_listed->name, "x (deleted)");
  EXPECT_EQ(gone_listed->name, "y");
  EXPECT_EQ(gone_listed->executable, removed.native() + " (deleted)");
}

// An empty folder has no numeric entries and no meminfo text, so both calls find nothing.
TEST(ProcessTable, AFakeRootWithoutProcessesListsNothing) {
  const test::TempFolder folder;
  EXPECT_TRUE(list_processes(folder.path()).empty());
  EXPECT_EQ(read_memory_totals(folder.path()), std::nullopt);
}

}  // namespace
}  // namespace talvo::platform
