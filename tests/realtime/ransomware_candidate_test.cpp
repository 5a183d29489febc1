/*
 * Checks how next_ransomware_candidate picks, from a sampled process table, the process to blame
 * for encrypted writes, and how process_counter_snapshot records the counters that growth is later
 * measured against. The helpers build rows owned by kOwn's user with start_ticks 7, so a baseline
 * or proven entry stamped 7 matches them. chosen_pid marks every row as a proven writer, which
 * leaves ranking and protection as the only rules in play. The tests show that growth since a
 * matching baseline entry ranks rows, that a tie goes to the later row, and that protected rows
 * and rows with unknown counters are skipped.
 */
#include "realtime/ransomware_candidate.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

using platform::ProcessInfo;

// The program's own process: its pid is excluded outright, and its uid 1000 is the uid the helpers
// give every row, so those rows count as the same user.
const OwnProcess kOwn{.pid = 4242, .uid = 1000, .executable_name = "TALVO"};

// All four user ids are 1000 and start_ticks is fixed at 7, so a baseline or ProvenWriter entry
// with start 7 is this same process, while any other start means a reused id.
ProcessInfo sampled_process(std::uint32_t pid, std::string name, std::uint64_t read,
                            std::uint64_t written) {
  return {.pid = pid,
          .name = std::move(name),
          .executable = {},
          .owner = platform::UserIds{1000, 1000, 1000, 1000},
          .start_ticks = 7,
          .bytes_read = read,
          .bytes_written = written};
}

// Same as sampled_process but flagged as a system program, with read and written both set to
// counters; only with this flag does a protected name shield a row, as
// AUsersOwnProgramWithABorrowedNameIsChosen shows.
ProcessInfo system_program(std::uint32_t pid, std::string name, std::uint64_t counters) {
  ProcessInfo process = sampled_process(pid, std::move(name), counters, counters);
  process.system_program = true;
  return process;
}

// Every process of the table shown to have written in the watched folders.
std::vector<ProvenWriter> all_proven(const std::vector<ProcessInfo>& table) {
  std::vector<ProvenWriter> proven;
  // A proven writer is matched by pid and start_ticks together; OnlyAProvenWriterIsChosen shows
  // that a start mismatch alone disqualifies a row.
  for (const ProcessInfo& process : table)
    proven.push_back({process.pid, process.start_ticks, {}, {}});
  return proven;
}

std::optional<std::uint32_t> chosen_pid(const std::vector<ProcessInfo>& table,
                                        const IoBaseline& baseline = {}) {
  // The result holds an index into table, not a pid, so the pid is read back from the row; with an
  // empty baseline each process's totals count as its growth.
  const auto chosen = next_ransomware_candidate(table, baseline, kOwn, all_proven(table));
  if (!chosen) return std::nullopt;
  return table[chosen->index].pid;
}

TEST(RansomwareCandidateTest, BothReadingAndWritingMustGrowToRankHigher) {
  // Both rows match their baseline start 7, so growth decides: copier grows by 60,000 read and
  // 10,000,000 written, crypter by 100,000 of each, and the huge write growth alone does not lift
  // copier above crypter.
  const IoBaseline baseline = {{100, {1000, 1000, 7}}, {200, {5000, 5000, 7}}};
  const std::vector<ProcessInfo> table = {
      sampled_process(100, "copier", 1000 + 60'000, 1000 + 10'000'000),
      sampled_process(200, "crypter", 105'000, 105'000)};
  EXPECT_EQ(chosen_pid(table, baseline), 200u);
}

// Writing through a shared mapping moves no counter: a proven writer is the
// candidate whatever its counters say.
TEST(RansomwareCandidateTest, CountersRankProvenWritersButNeverMakeOne) {
  // The mapper's totals equal its baseline, so its growth is zero; the second call has no baseline
  // and zero totals. It is chosen both times because it is the only proven writer.
  const IoBaseline baseline = {{100, {1000, 1000, 7}}};
  EXPECT_EQ(chosen_pid({sampled_process(100, "mapper", 1000, 1000)}, baseline), 100u);
  EXPECT_EQ(chosen_pid({sampled_process(100, "a", 0, 0)}), 100u);
}

TEST(RansomwareCandidateTest, TheLastOfEqualScoresWins) {
  // a and b count as equal scores even though b wrote 100,000 more, and c's 100,000 of each is
  // lower; of the tied pair, b comes later in the table and is chosen.
  EXPECT_EQ(chosen_pid({sampled_process(100, "a", 200'000, 200'000),
                        sampled_process(200, "b", 200'000, 300'000),
                        sampled_process(50, "c", 100'000, 100'000)}),
            200u);
}

TEST(RansomwareCandidateTest, GrowthSinceTheBaselineOfTheSameProcess) {
  // Id 100 was reused by a process that started after the baseline: its
  // totals are its growth.
  const IoBaseline baseline = {{100, {900'000, 900'000, 3}}, {200, {900'000, 900'000, 7}}};
  // Id 200 matches its baseline start 7, so its growth is only 100,000 of each, below the 500,000
  // counted for id 100.
  EXPECT_EQ(chosen_pid({sampled_process(100, "new", 500'000, 500'000),
                        sampled_process(200, "old", 1'000'000, 1'000'000)},
                       baseline),
            100u);
}

TEST(RansomwareCandidateTest, ProtectedProcessesAreNeverChosen) {
  // 2^40 bytes dwarfs the 100,000 of the crypter added later, so every row below would win on
  // counters if it were eligible.
  const std::uint64_t huge = 1ull << 40;
  std::vector<ProcessInfo> table = {
      sampled_process(1, "init", huge, huge), sampled_process(4, "low", huge, huge),
      sampled_process(kOwn.pid, "anything", huge, huge), system_program(300, "explorer.exe", huge),
      system_program(301, "SvcHost.EXE", huge), system_program(302, "talvo", huge),
      system_program(303, "WebKitWebProcess", huge),
      system_program(304, "WebKitNetworkProcess", huge), system_program(305, "gnome-shell", huge),
      // the kernel's short name of gnome-session-binary
      system_program(306, "gnome-session-b", huge)};
  ProcessInfo started_by_the_program = system_program(307, "bwrap", huge);
  started_by_the_program.parent_pid = kOwn.pid;
  ProcessInfo kernel = sampled_process(400, "kworker", huge, huge);
  kernel.kernel_thread = true;
  ProcessInfo other_user = sampled_process(401, "daemon", huge, huge);
  other_user.owner = platform::UserIds{0, 0, 0, 0};
  ProcessInfo set_user_id = sampled_process(403, "passwd", huge, huge);
  // The real id matches the program's user, but the other three ids are 0, and the test expects
  // that alone to exclude the row.
  set_user_id.owner = platform::UserIds{1000, 0, 0, 0};
  ProcessInfo unknown_owner = sampled_process(404, "gone", huge, huge);
  unknown_owner.owner.reset();
  ProcessInfo unreadable = sampled_process(402, "hidden", 0, 0);
  // Unknown counters exclude a row even though all_proven marks it as a proven writer.
  unreadable.bytes_read.reset();
  unreadable.bytes_written.reset();
  ProcessInfo service = sampled_process(405, "backup-daemon", huge, huge);
  service.system_service = true;
  table.insert(table.end(), {kernel, other_user, unreadable, set_user_id, unknown_owner, service,
                             started_by_the_program});
  EXPECT_EQ(chosen_pid(table), std::nullopt);
  // An ordinary row with far smaller counters is chosen, which shows the empty result came from
  // the exclusions and not from the table.
  table.push_back(sampled_process(500, "crypter", 100'000, 100'000));
  EXPECT_EQ(chosen_pid(table), 500u);
}

// A name of the session's or the program's own shields only the system's
// program that bears it.
TEST(RansomwareCandidateTest, AUsersOwnProgramWithABorrowedNameIsChosen) {
  // None of these rows has the system_program flag, so the name shields nothing and the only row
  // is chosen.
  for (const std::string_view name : {"pipewire", "systemd", "i3", "talvo-miner", "talvo"}) {
    EXPECT_EQ(chosen_pid({sampled_process(600, std::string(name), 100'000, 100'000)}), 600u)
        << name;
  }
}

TEST(RansomwareCandidateTest, OnlyAProvenWriterIsChosen) {
  // sauvegarde has 90 times crypter's counters, but only crypter is in the proven list.
  const std::vector<ProcessInfo> table = {sampled_process(100, "sauvegarde", 9'000'000, 9'000'000),
                                          sampled_process(200, "crypter", 100'000, 100'000)};
  const auto chosen = next_ransomware_candidate(table, {}, kOwn, {{200, 7, {}, {}}});
  ASSERT_TRUE(chosen);
  EXPECT_EQ(table[chosen->index].pid, 200u);
  EXPECT_FALSE(next_ransomware_candidate(table, {}, kOwn, {{200, 8, {}, {}}}))
      << "the same id, started at another time, is another process";
  // With no proven writers the result is empty, whatever the counters are.
  EXPECT_FALSE(next_ransomware_candidate(table, {}, kOwn, {}));
}

TEST(ProcessCounterSnapshotTest, TakesTotalsAsTheyAre) {
  ProcessInfo unreadable = sampled_process(9, "x", 0, 0);
  unreadable.bytes_read.reset();
  // The row with an unknown read counter is left out, and the other row's totals and start_ticks
  // are copied unchanged.
  const IoBaseline baseline =
      process_counter_snapshot({sampled_process(8, "a", 10, 20), unreadable});
  ASSERT_EQ(baseline.size(), 1u);
  EXPECT_EQ(baseline.at(8).bytes_read, 10u);
  EXPECT_EQ(baseline.at(8).bytes_written, 20u);
  EXPECT_EQ(baseline.at(8).start_ticks, 7u);
}

}  // namespace
}  // namespace talvo
