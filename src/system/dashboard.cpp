#include "system/dashboard.h"

#include <chrono>

#include "platform/base/unicode.h"
#include "system/memory_units.h"
#include "system/rounding.h"

namespace talvo {
namespace {

constexpr std::uint64_t kScanAgeLimit = 604'800;  // seven days

std::optional<std::uint64_t> unix_now() {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
  if (seconds < 0) return std::nullopt;
  return static_cast<std::uint64_t>(seconds);
}

// Memory load in percent from the two whole mebibyte figures; 0 below 1 MiB.
std::uint32_t memory_percent(std::uint64_t used_mb, std::uint64_t total_mb,
                             std::uint64_t total_bytes) {
  if (total_bytes < kMebibyte || total_mb == 0) return 0;
  return rounded_u32(static_cast<double>(used_mb) / static_cast<double>(total_mb) * 100.0);
}

// 100, 96 or 92 by memory load, less 12 for no scan in seven days and 35 for
// real-time protection off.
std::uint32_t security_score(std::uint32_t mem_percent, std::uint64_t last_scan_epoch,
                             std::optional<std::uint64_t> now_epoch, bool realtime_active) {
  std::uint32_t score = mem_percent <= 80 ? 100 : mem_percent <= 90 ? 96 : 92;
  bool scan_too_old = last_scan_epoch == 0;
  if (!scan_too_old && now_epoch) {
    const std::uint64_t age = *now_epoch > last_scan_epoch ? *now_epoch - last_scan_epoch : 0;
    scan_too_old = age > kScanAgeLimit;
  }
  if (scan_too_old) score -= 12;
  if (!realtime_active) score -= 35;
  return score;
}

}  // namespace

DashboardStats dashboard_from(const DashboardInputs& inputs) {
  const platform::MemoryTotals memory = inputs.memory.value_or(platform::MemoryTotals{});
  const std::uint64_t available = std::min(memory.available_bytes, memory.total_bytes);
  DashboardStats stats;
  stats.total_mem_mb = memory.total_bytes / kMebibyte;
  stats.used_mem_mb = (memory.total_bytes - available) / kMebibyte;
  stats.mem_percent = memory_percent(stats.used_mem_mb, stats.total_mem_mb, memory.total_bytes);
  stats.files_scanned = inputs.stats.files_scanned;
  stats.threats_blocked = inputs.stats.threats_blocked;
  stats.rules_count = inputs.rules_count;
  stats.realtime_active = inputs.realtime.active;
  stats.score = security_score(stats.mem_percent, inputs.stats.last_scan_epoch, inputs.now_epoch,
                               inputs.realtime.active);
  stats.db_status = "À jour";
  stats.last_scan_label = inputs.now_epoch
                              ? last_scan_label(inputs.stats.last_scan_epoch, *inputs.now_epoch)
                              : last_scan_label(inputs.stats.last_scan_epoch);
  return stats;
}

std::expected<DashboardStats, std::string> compute_dashboard(std::uint32_t rules_count,
                                                             const RealtimeFacts& realtime,
                                                             const std::filesystem::path& proc) {
  return compute_dashboard(rules_count, realtime, stats_load(), proc);
}

std::expected<DashboardStats, std::string> compute_dashboard(std::uint32_t rules_count,
                                                             const RealtimeFacts& realtime,
                                                             const Stats& stats,
                                                             const std::filesystem::path& proc) {
  const std::optional<platform::MemoryTotals> memory = platform::read_memory_totals(proc);
  if (!memory) {
    return std::unexpected("Mémoire illisible : " +
                           platform::replace_invalid_utf8((proc / "meminfo").native()));
  }
  return dashboard_from({.rules_count = rules_count,
                         .memory = memory,
                         .stats = stats,
                         .realtime = realtime,
                         .now_epoch = unix_now()});
}

std::vector<DiskSpace> disk_free_list(const std::vector<DiskInfo>& disks) {
  std::vector<DiskSpace> rows;
  for (const DiskInfo& disk : disks) {
    const double total = static_cast<double>(disk.total_bytes);
    const double available = static_cast<double>(disk.available_bytes);
    rows.push_back(
        {.mount = platform::replace_invalid_utf8(disk.mount),
         .total_gb = total / 1e9,
         .free_gb = available / 1e9,
         .free_percent = disk.total_bytes == 0 ? 0 : rounded_u32(available / total * 100.0),
         .removable = disk.removable});
  }
  return rows;
}

}  // namespace talvo
