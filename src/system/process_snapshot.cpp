#include "system/process_snapshot.h"

#include <algorithm>
#include <chrono>
#include <unordered_map>

#include "platform/base/unicode.h"
#include "platform/proc/executable_path.h"
#include "platform/proc/session_processes.h"
#include "system/memory_units.h"
#include "system/rounding.h"

namespace talvo {
namespace {

constexpr std::uint64_t kDefaultLimit = 8;

// The web view's processes: Windows' runtime and WebKitGTK's.
constexpr std::string_view kWebViewPrefixes[] = {"msedgewebview2", "webkitwebprocess",
                                                 "webkitnetworkprocess"};

bool left_out(std::string_view lower, std::string_view own_stem) {
  if (!own_stem.empty() && lower.starts_with(own_stem)) return true;
  if (platform::is_desktop_session_process(lower)) return true;
  return std::ranges::any_of(kWebViewPrefixes,
                             [&](std::string_view prefix) { return lower.starts_with(prefix); });
}

// Groups by name in the order names first appear, leaving out the web view's
// processes, the desktop session's own and the program's own (names beginning with `own_stem`,
// lower case; nothing is left out for an empty stem).
std::vector<ProcessGroup> group_by_name(const std::vector<ProcessLoad>& processes,
                                        std::string_view own_stem) {
  std::vector<ProcessGroup> groups;
  std::unordered_map<std::string, std::size_t> index;
  for (const ProcessLoad& load : processes) {
    std::string name = platform::replace_invalid_utf8(load.process.name);
    if (left_out(platform::to_lower_unicode(name), own_stem)) continue;
    const auto [at, added] = index.try_emplace(name, groups.size());
    if (added) groups.push_back({.name = std::move(name)});
    ProcessGroup& group = groups[at->second];
    group.memory_bytes += load.process.resident_bytes;
    group.cpu_percent += load.cpu_percent;
  }
  return groups;
}

}  // namespace

std::vector<ProcessRow> group_processes(const std::vector<ProcessGroup>& groups,
                                        unsigned processors) {
  const double count = processors == 0 ? 1.0 : static_cast<double>(processors);
  std::vector<ProcessRow> rows;
  for (const ProcessGroup& group : groups) {
    if (group.memory_bytes < kMebibyte) continue;
    rows.push_back({.name = group.name,
                    .mem_mb = group.memory_bytes / kMebibyte,
                    .cpu = rounded_u32(group.cpu_percent / count)});
  }
  return rows;
}

SystemSnapshot snapshot_of(const SystemLoad& load, std::uint64_t limit, std::string_view own_stem) {
  std::vector<ProcessRow> rows =
      group_processes(group_by_name(load.processes, own_stem), load.processors);
  std::ranges::stable_sort(rows, std::ranges::greater{}, &ProcessRow::mem_mb);
  if (rows.size() > limit) rows.resize(static_cast<std::size_t>(limit));
  const std::uint64_t total = load.memory.total_bytes;
  const std::uint64_t available = std::min(load.memory.available_bytes, total);
  return {.total_mem_mb = total / kMebibyte,
          .used_mem_mb = (total - available) / kMebibyte,
          .cpu_global = rounded_u32(load.cpu_percent),
          .processes = std::move(rows)};
}

std::string own_executable_stem() {
  const std::optional<std::filesystem::path> path = platform::executable_path();
  if (!path) return {};
  return platform::to_lower_unicode(platform::replace_invalid_utf8(path->stem().native()));
}

SystemSnapshot take_system_snapshot(std::uint64_t limit) {
  return snapshot_of(sample_system_load(std::chrono::milliseconds(200)), limit,
                     own_executable_stem());
}

SystemSnapshot system_snapshot_job(std::optional<std::uint64_t> limit) {
  return take_system_snapshot(limit.value_or(kDefaultLimit));
}

}  // namespace talvo
