/*
 * Picks one ransomware suspect by ranking processes on how much their I/O counters grew since a
 * baseline snapshot. The baseline stores counters per pid along with start ticks, so a reused pid
 * is recognized. Growth subtracts the baseline from the current counters, and the score is the
 * smaller of the read and written growth. Only processes that may be suspected and are also on the
 * proven writers' list are ranked.
 */
#include "realtime/ransomware_candidate.h"

#include <algorithm>

#include <fmt/format.h>

#include "platform/base/unicode.h"

namespace talvo {
namespace {

std::uint64_t growth(std::uint64_t now, std::uint64_t before) {
  // Saturates at zero: a counter below its baseline gives 0 rather than wrapping.
  return now > before ? now - before : 0;
}

bool is_proven(const platform::ProcessInfo& process, const std::vector<ProvenWriter>& proven) {
  return std::ranges::any_of(proven, [&](const ProvenWriter& writer) {
    // A pid alone can be reused; the start ticks tell two processes with the same id apart.
    return writer.pid == process.pid && writer.start_ticks == process.start_ticks;
  });
}

}  // namespace

bool may_be_suspected(const platform::ProcessInfo& process, const OwnProcess& own) {
  if (process.pid < kLowestSuspectedProcessId) return false;
  // Processes without both counters are skipped here and in the snapshot alike.
  if (!process.bytes_read || !process.bytes_written) return false;
  return !platform::is_protected_process(process, own);
}

IoBaseline process_counter_snapshot(const std::vector<platform::ProcessInfo>& table) {
  IoBaseline baseline;
  for (const platform::ProcessInfo& process : table) {
    if (!process.bytes_read || !process.bytes_written) continue;
    baseline[process.pid] = counters_of(process);
  }
  return baseline;
}

ProcessCounters counters_of(const platform::ProcessInfo& process) {
  return {process.bytes_read.value_or(0), process.bytes_written.value_or(0), process.start_ticks};
}

ProcessCounters counters_growth(const ProcessCounters& now, std::uint32_t pid,
                                const IoBaseline& baseline) {
  const auto found = baseline.find(pid);
  // A reused id is a process that started after the baseline.
  if (found == baseline.end() || found->second.start_ticks != now.start_ticks) return now;
  return {growth(now.bytes_read, found->second.bytes_read),
          growth(now.bytes_written, found->second.bytes_written), now.start_ticks};
}

std::uint64_t ransomware_score(const ProcessCounters& growth) {
  // A process that reads 10 MB but writes 1 KB scores 1 KB, so only those doing much of both rank
  // high.
  return std::min(growth.bytes_read, growth.bytes_written);
}

std::string process_label(const platform::ProcessInfo& process) {
  const std::string name = platform::replace_invalid_utf8(process.name);
  const std::string executable = platform::replace_invalid_utf8(process.executable);
  return executable.empty() ? name : fmt::format("{} ({})", name, executable);
}

std::optional<RansomwareCandidate> next_ransomware_candidate(
    const std::vector<platform::ProcessInfo>& table, const IoBaseline& baseline,
    const OwnProcess& own, const std::vector<ProvenWriter>& proven) {
  std::optional<RansomwareCandidate> chosen;
  for (std::size_t index = 0; index < table.size(); ++index) {
    const platform::ProcessInfo& process = table[index];
    if (!may_be_suspected(process, own) || !is_proven(process, proven)) continue;
    const std::uint64_t score =
        ransomware_score(counters_growth(counters_of(process), process.pid, baseline));
    // >= hands ties to the process met later, and the first eligible process is chosen even with a
    // score of 0.
    if (!chosen || score >= chosen->score) chosen = RansomwareCandidate{index, score};
  }
  return chosen;
}

}  // namespace talvo
