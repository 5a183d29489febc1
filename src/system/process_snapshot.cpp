/*
 * Samples processes and memory over 200 ms and shapes them into one row per program. group_by_name
 * skips protected processes and sums memory, CPU and the process count per program name.
 * group_processes turns those sums into rows, dropping groups under 1 MiB and dividing CPU by the
 * processor count. snapshot_of then sorts the rows by memory, cuts them to the limit and adds the
 * machine's memory and CPU figures.
 */
#include "system/process_snapshot.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <unordered_map>

#include "platform/base/unicode.h"
#include "platform/proc/program_name.h"
#include "system/memory_units.h"
#include "system/rounding.h"

namespace talvo {
namespace {

// The number of rows when the caller gives no limit.
constexpr std::uint64_t kDefaultLimit = 8;

// Groups by program name in the order names first appear.
std::vector<ProcessGroup> group_by_name(const std::vector<ProcessLoad>& processes,
                                        const platform::OwnProcess& own) {
  std::vector<ProcessGroup> groups;
  std::unordered_map<std::string, std::size_t> index;
  for (const ProcessLoad& load : processes) {
    if (platform::is_protected_process(load.process, own)) continue;
    std::string name = platform::replace_invalid_utf8(platform::program_name(load.process));
    // try_emplace stores the next index only for a new name, so a repeated name adds to its
    // existing group and groups keep the order in which names first appear. Names are compared
    // exactly, with case kept.
    const auto [at, added] = index.try_emplace(name, groups.size());
    if (added) groups.push_back({.name = std::move(name)});
    ProcessGroup& group = groups[at->second];
    group.memory_bytes += load.process.resident_bytes;
    group.cpu_percent += load.cpu_percent;
    ++group.count;
    // Only the first kShownCommandLines command lines are kept, while count still counts every
    // process.
    if (group.commands.size() < kShownCommandLines) {
      group.commands.push_back(
          platform::replace_invalid_utf8(platform::shown_command_line(load.process)));
    }
  }
  return groups;
}

}  // namespace

std::vector<ProcessRow> group_processes(const std::vector<ProcessGroup>& groups,
                                        unsigned processors) {
  // Zero processors is taken as one to avoid dividing by zero. For example, 150 percent summed
  // over 4 processors gives 37.5, which rounds to 38.
  const double count = processors == 0 ? 1.0 : static_cast<double>(processors);
  std::vector<ProcessRow> rows;
  for (const ProcessGroup& group : groups) {
    // The test is on the summed bytes, so eight processes of 200 KiB each (1.6 MiB in all) still
    // give a row.
    if (group.memory_bytes < kMebibyte) continue;
    rows.push_back({.name = group.name,
                    .mem_mb = group.memory_bytes / kMebibyte,
                    .cpu = rounded_u32(group.cpu_percent / count),
                    .count = group.count,
                    .commands = group.commands});
  }
  return rows;
}

SystemSnapshot snapshot_of(const SystemLoad& load, std::uint64_t limit,
                           const platform::OwnProcess& own) {
  std::vector<ProcessRow> rows =
      group_processes(group_by_name(load.processes, own), load.processors);
  // Sorting comes before the cut, so the limit keeps the largest rows. The stable sort keeps
  // groups with the same whole mebibytes in first-appearance order.
  std::ranges::stable_sort(rows, std::ranges::greater{}, &ProcessRow::mem_mb);
  if (rows.size() > limit) rows.resize(static_cast<std::size_t>(limit));
  const std::uint64_t total = load.memory.total_bytes;
  // Clamped as in the dashboard, so total − available cannot wrap.
  const std::uint64_t available = std::min(load.memory.available_bytes, total);
  SystemSnapshot snapshot{.total_mem_mb = total / kMebibyte,
                          .used_mem_mb = (total - available) / kMebibyte,
                          .cpu_global = rounded_u32(load.cpu_percent),
                          .processes = std::move(rows)};
  // When memory was not read, the figures are whatever the load carries, and the snapshot names
  // the unread fact.
  if (!load.memory_read) snapshot.memory_unread = "Mémoire illisible : /proc/meminfo";
  return snapshot;
}

SystemSnapshot take_system_snapshot(std::uint64_t limit) {
  return snapshot_of(sample_system_load(std::chrono::milliseconds(200)), limit,
                     platform::own_process());
}

SystemSnapshot system_snapshot_job(std::optional<std::uint64_t> limit) {
  return take_system_snapshot(limit.value_or(kDefaultLimit));
}

}  // namespace talvo
