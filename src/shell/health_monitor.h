#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "desktop/application.h"
#include "notices/notice.h"
#include "store/command_records.h"
#include "system/dashboard.h"

namespace talvo {

// What the monitor remembers between its passes, so that each notice kind
// keeps its own repeat rule.
struct HealthMemory {
  std::map<std::string, std::chrono::steady_clock::time_point> disk_notice_times{};
  std::optional<std::chrono::steady_clock::time_point> last_ram_notice{};
  bool scan_reminder_done = false;
};

// Where one pass reads from and where its notices go.
struct HealthSources {
  std::function<std::vector<DiskSpace>()> disks;
  std::function<std::uint64_t()> last_scan_epoch;
  std::function<std::optional<std::uint64_t>()> unix_now;  // none before 1970
  std::function<SystemSnapshot(std::uint64_t limit)> snapshot;
  std::function<std::chrono::steady_clock::time_point()> clock;
  std::function<void(Notice)> offer;
};

// Disks, scan reminder, memory: each notice is counted as given as
// soon as it is offered, even when the popup drops it.
void run_health_pass(HealthMemory& memory, const HealthSources& sources);

HealthSources system_health_sources(const desktop::AppHandle& app);

// Thread body: a first pass after 30 s, then one every 300 s, for ever.
[[noreturn]] void health_monitor_loop(const desktop::AppHandle& app);

}  // namespace talvo
