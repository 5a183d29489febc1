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

// Everything the dashboard is computed from, read beforehand.
struct DashboardInputs {
  std::uint32_t rules_count = 0;
  std::optional<platform::MemoryTotals> memory{};
  Stats stats{};
  RealtimeFacts realtime;
  std::optional<std::uint64_t> now_epoch{};  // none when the clock stands before 1970
};

DashboardStats dashboard_from(const DashboardInputs& inputs);

// Reads the memory figures (from `proc`), the statistics and the clock;
// fails when the memory figures cannot be read, rather than scoring a made-up
// load.
std::expected<DashboardStats, std::string> compute_dashboard(
    std::uint32_t rules_count, const RealtimeFacts& realtime,
    const std::filesystem::path& proc = "/proc");
// The same with statistics read beforehand.
std::expected<DashboardStats, std::string> compute_dashboard(
    std::uint32_t rules_count, const RealtimeFacts& realtime, const Stats& stats,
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
