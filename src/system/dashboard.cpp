/*
 * Turns memory figures, scan statistics, the real-time protection state and the clock into the
 * dashboard's figures, score and labels, and turns disk sizes into rows in gigabytes.
 * compute_dashboard reads memory from the given proc directory and reads the clock, then packs
 * them with the statistics into DashboardInputs. dashboard_from works only on that bundle, so it
 * can be fed fixed inputs. Memory or statistics that could not be read fall back to zero figures,
 * take nothing off the score and are listed in unread_facts with their reason.
 */
#include "system/dashboard.h"

#include <chrono>

#include "platform/base/unicode.h"
#include "system/memory_units.h"
#include "system/rounding.h"

namespace talvo {
namespace {

// 7 × 24 × 3600 seconds.
constexpr std::uint64_t kScanAgeLimit = 604'800;  // seven days

// Gives none when the system clock reads before 1970, because the count of seconds is then
// negative and would wrap if cast to unsigned.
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
  // Below one mebibyte, total_mb is 0 after the division, so this check keeps the division below
  // from dividing by zero. For example, used 4608 and total 8192 give 56.25, which rounds to 56.
  if (total_bytes < kMebibyte || total_mb == 0) return 0;
  return rounded_u32(static_cast<double>(used_mb) / static_cast<double>(total_mb) * 100.0);
}

bool scan_too_old(std::uint64_t last_scan_epoch, std::optional<std::uint64_t> now_epoch) {
  // A last-scan time of 0 is taken as no scan at all, so it always counts as too old, even when
  // there is no clock.
  if (last_scan_epoch == 0) return true;
  // Without a clock the age of a recorded scan is unknown, so it takes nothing off.
  if (!now_epoch) return false;
  // A scan time ahead of the clock gives an age of 0 instead of wrapping the unsigned subtraction.
  const std::uint64_t age = *now_epoch > last_scan_epoch ? *now_epoch - last_scan_epoch : 0;
  return age > kScanAgeLimit;
}

// 100, 96 or 92 by memory load, less 12 for no scan in seven days and 35 for
// real-time protection off. A fact that could not be read takes nothing off.
std::uint32_t security_score(const DashboardInputs& inputs, std::uint32_t mem_percent) {
  std::uint32_t score = 100;
  // For example, a load of 85 gives 96; with no scan in seven days and protection off, the score
  // is 96 − 12 − 35 = 49. The lowest result is 92 − 47 = 45, so the subtractions cannot wrap.
  if (inputs.memory) score = mem_percent <= 80 ? 100 : mem_percent <= 90 ? 96 : 92;
  if (inputs.stats && scan_too_old(inputs.stats->last_scan_epoch, inputs.now_epoch)) score -= 12;
  if (!inputs.realtime.active) score -= 35;
  return score;
}

std::vector<UnreadFact> unread_facts(const DashboardInputs& inputs) {
  std::vector<UnreadFact> facts;
  if (!inputs.memory) facts.push_back({"mémoire", inputs.memory.error()});
  if (!inputs.stats) facts.push_back({"statistiques", inputs.stats.error()});
  return facts;
}

}  // namespace

DashboardStats dashboard_from(const DashboardInputs& inputs) {
  const platform::MemoryTotals memory = inputs.memory.value_or(platform::MemoryTotals{});
  const Stats counters = inputs.stats.value_or(Stats{});
  // Clamping the available bytes to the total keeps total − available from wrapping when the
  // reported available figure is the larger one.
  const std::uint64_t available = std::min(memory.available_bytes, memory.total_bytes);
  DashboardStats stats;
  // For example, 8 GiB in total with 3.5 GiB available gives total_mem_mb 8192 and used_mem_mb
  // 4608.
  stats.total_mem_mb = memory.total_bytes / kMebibyte;
  stats.used_mem_mb = (memory.total_bytes - available) / kMebibyte;
  stats.mem_percent = memory_percent(stats.used_mem_mb, stats.total_mem_mb, memory.total_bytes);
  stats.files_scanned = counters.files_scanned;
  stats.threats_blocked = counters.threats_blocked;
  stats.rules_count = inputs.rules_count;
  stats.realtime_active = inputs.realtime.active;
  stats.score = security_score(inputs, stats.mem_percent);
  // The database status is this fixed text; no input changes it.
  stats.db_status = "À jour";
  // The two-argument form gets the clock; the one-argument form is used only when the clock reads
  // before 1970.
  stats.last_scan_label = inputs.now_epoch
                              ? last_scan_label(counters.last_scan_epoch, *inputs.now_epoch)
                              : last_scan_label(counters.last_scan_epoch);
  stats.unread_facts = unread_facts(inputs);
  return stats;
}

DashboardStats compute_dashboard(std::uint32_t rules_count, const RealtimeFacts& realtime,
                                 const std::filesystem::path& proc) {
  return compute_dashboard(rules_count, realtime, stats_read(), proc);
}

DashboardStats compute_dashboard(std::uint32_t rules_count, const RealtimeFacts& realtime,
                                 const std::expected<Stats, std::string>& stats,
                                 const std::filesystem::path& proc) {
  // Starts as a failure that names the meminfo path, and is replaced only when read_memory_totals
  // returns figures. A file that is missing or cannot be parsed therefore leaves this reason in
  // place.
  std::expected<platform::MemoryTotals, std::string> memory = std::unexpected(
      "Mémoire illisible : " + platform::replace_invalid_utf8((proc / "meminfo").native()));
  if (const std::optional<platform::MemoryTotals> read = platform::read_memory_totals(proc)) {
    memory = *read;
  }
  return dashboard_from({.rules_count = rules_count,
                         .memory = std::move(memory),
                         .stats = stats,
                         .realtime = realtime,
                         .now_epoch = unix_now()});
}

std::vector<DiskSpace> disk_free_list(const std::vector<DiskInfo>& disks) {
  std::vector<DiskSpace> rows;
  for (const DiskInfo& disk : disks) {
    // Sizes are in decimal gigabytes. For example, 500,000,000,000 bytes in total with
    // 125,000,000,000 available give 500.0, 125.0 and 25 percent. A zero total gives 0 percent
    // instead of dividing by zero.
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
