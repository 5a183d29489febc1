#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/proc/process_table.h"
#include "store/command_records.h"
#include "store/stats.h"
#include "system/system_info.h"

namespace talvo {

// What the dashboard needs of real-time protection.
struct RealtimeFacts {
  bool active = false;
};

// Everything the dashboard is computed from, read beforehand. A fact that
// could not be read carries its reason: the score is made without it, and
// the answer names it.
struct DashboardInputs {
  std::uint32_t rules_count = 0;
  std::expected<platform::MemoryTotals, std::string> memory{};
  std::expected<Stats, std::string> stats{};
  RealtimeFacts realtime;
  std::optional<std::uint64_t> now_epoch{};  // none when the clock stands before 1970
};

DashboardStats dashboard_from(const DashboardInputs& inputs);

// Reads the memory figures (from `proc`), the statistics and the clock.
// Memory figures that cannot be read give no load band rather than a
// made-up load, and are named in `unread_facts`.
DashboardStats compute_dashboard(std::uint32_t rules_count, const RealtimeFacts& realtime,
                                 const std::filesystem::path& proc = "/proc");
// The same with statistics read beforehand.
DashboardStats compute_dashboard(std::uint32_t rules_count, const RealtimeFacts& realtime,
                                 const std::expected<Stats, std::string>& stats,
                                 const std::filesystem::path& proc = "/proc");

// One disk with its space in gigabytes (10^9 bytes) and percent.
struct DiskSpace {
  std::string mount{};
  double total_gb = 0.0;
  double free_gb = 0.0;
  std::uint32_t free_percent = 0;
  bool removable = false;

  bool operator==(const DiskSpace&) const = default;
};

std::vector<DiskSpace> disk_free_list(const std::vector<DiskInfo>& disks);

}  // namespace talvo
