/*
 * Watches the machine's health on a background loop: after 30 s, then every 5 minutes, one pass
 * checks disk space, whether a scan is overdue and whether a process uses much memory, and offers
 * a notice for each. The checks read everything through HealthSources, whose functions
 * system_health_sources binds to the system, and record in HealthMemory, kept across passes, when
 * each notice was last shown so that repeats are spaced out.
 */
#include "shell/health_monitor.h"

#include <algorithm>
#include <exception>
#include <thread>

#include <fmt/format.h>

#include "french/figures.h"
#include "logs/startup_log.h"
#include "platform/drives/mount_table.h"
#include "shell/notification_popup.h"
#include "store/stats.h"
#include "system/process_snapshot.h"
#include "system/system_info.h"

namespace talvo {
namespace {

using std::chrono::seconds;
using std::chrono::steady_clock;

constexpr seconds kFirstPass{30};
constexpr seconds kPause{300};
// In seconds, compared as whole seconds: 6 h between notices for one mount, 1 h between memory
// notices, and a scan older than 5 days is overdue.
constexpr std::int64_t kDiskRepeat = 21'600;
constexpr std::int64_t kRamRepeat = 3'600;
constexpr std::uint64_t kScanAge = 432'000;
// A process must use more than this many megabytes to draw a notice.
constexpr std::uint64_t kHungryMb = 1'500;

// The mount of / is this host's system drive.
bool is_system_disk(const DiskSpace& disk) {
  return disk.mount == "/";
}

std::int64_t whole_seconds(steady_clock::duration elapsed) {
  return std::chrono::duration_cast<seconds>(elapsed).count();
}

// The mount, the free space and the advice.
std::string disk_notice_body(const DiskSpace& disk, bool critical) {
  return fmt::format(
      "{} : il ne reste que {} Go libres ({} %). {}", disk.mount,
      french::decimal_comma(disk.free_gb, 1), disk.free_percent,
      critical ? "Libérez de l'espace immédiatement." : "Pensez à libérer de l'espace.");
}

void check_disks(HealthMemory& memory, const HealthSources& sources) {
  for (const DiskSpace& disk : sources.disks()) {
    // Removable drives and those under 1 GB are never reported.
    if (disk.removable || disk.total_gb < 1.0) continue;
    const bool critical = disk.free_percent < 8 || disk.free_gb < 5.0;
    // Any disk is critical below 8 % or 5 GB free; a low notice is given only for / below 30 GB.
    // Example: / with 20 GB free at 15 % is low, another disk with the same is skipped.
    if (!critical && !(is_system_disk(disk) && disk.free_gb < 30.0)) continue;
    const steady_clock::time_point now = sources.clock();
    const auto last = memory.disk_notice_times.find(disk.mount);
    // One time per mount covers both kinds, so a low notice also holds back a critical one for 6
    // h; at exactly 21,600 s it still waits.
    if (last != memory.disk_notice_times.end() &&
        whole_seconds(now - last->second) <= kDiskRepeat) {
      continue;
    }
    memory.disk_notice_times[disk.mount] = now;
    sources.offer(set_notice_action(
        build_notice("disk", critical ? "⚠️ Espace disque critique" : "💽 Espace disque faible",
                     disk_notice_body(disk, critical)),
        "optimize", "Optimiser"));
  }
}

bool scan_reminder_due(std::uint64_t last_scan, std::optional<std::uint64_t> now) {
  // Zero is taken as never scanned.
  if (last_scan == 0) return true;
  if (!now) return false;
  // Strictly later: with a last scan at 1,000,000, a notice comes at 1,432,001, not 1,432,000; a
  // clock behind the last scan never reminds.
  return *now > last_scan && *now - last_scan > kScanAge;
}

void check_last_scan(HealthMemory& memory, const HealthSources& sources) {
  if (memory.scan_reminder_done) return;
  // Once due, the reminder is done for the life of this HealthMemory, so it is offered at most
  // once per monitor.
  memory.scan_reminder_done = scan_reminder_due(sources.last_scan_epoch(), sources.unix_now());
  if (!memory.scan_reminder_done) return;
  sources.offer(set_notice_action(
      build_notice("info", "Analyse recommandée",
                   "Aucune analyse récente. Lancez un scan rapide pour vérifier votre système."),
      "scan", "Analyser"));
}

void check_memory(HealthMemory& memory, const HealthSources& sources) {
  const SystemSnapshot snapshot = sources.snapshot(5);
  // Only the first row of the snapshot is weighed.
  if (snapshot.processes.empty() || snapshot.processes.front().mem_mb <= kHungryMb) return;
  const steady_clock::time_point now = sources.clock();
  if (memory.last_ram_notice && whole_seconds(now - *memory.last_ram_notice) <= kRamRepeat) return;
  memory.last_ram_notice = now;
  const ProcessRow& hungry = snapshot.processes.front();
  sources.offer(set_notice_action(build_notice("ram", "Application gourmande",
                                               fmt::format("{} utilise {} Mo de RAM.", hungry.name,
                                                           french::count(hungry.mem_mb))),
                                  "optimize", "Optimiser"));
}

// The same file system mounted twice, or a folder of it bind-mounted
// elsewhere, is one disk: only the mount that stands for it keeps its row.
std::vector<DiskInfo> one_row_per_file_system(std::vector<DiskInfo> disks) {
  const std::expected<std::vector<platform::MountedDisk>, std::string> file_systems =
      platform::file_system_mounts();
  // When the mounts cannot be listed, every row is kept.
  if (!file_systems) return disks;
  std::erase_if(disks, [&](const DiskInfo& disk) {
    return std::ranges::none_of(*file_systems, [&](const platform::MountedDisk& file_system) {
      return file_system.mount_point == disk.mount;
    });
  });
  return disks;
}

std::optional<std::uint64_t> unix_now() {
  const auto now =
      std::chrono::duration_cast<seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  // A clock before 1970 gives none, so only a missing scan can remind.
  if (now < 0) return std::nullopt;
  return static_cast<std::uint64_t>(now);
}

}  // namespace

void run_health_pass(HealthMemory& memory, const HealthSources& sources) {
  check_disks(memory, sources);
  check_last_scan(memory, sources);
  check_memory(memory, sources);
}

HealthSources system_health_sources(const desktop::AppHandle& app) {
  return {.disks = [] { return disk_free_list(one_row_per_file_system(system_disks())); },
          .last_scan_epoch = [] { return stats_load().last_scan_epoch; },
          .unix_now = unix_now,
          .snapshot = [](std::uint64_t limit) { return take_system_snapshot(limit); },
          .clock = [] { return steady_clock::now(); },
          .offer = [app](Notice notice) { show_notification(app, std::move(notice)); }};
}

void health_monitor_loop(const desktop::AppHandle& app) {
  const HealthSources sources = system_health_sources(app);
  HealthMemory memory;
  std::this_thread::sleep_for(kFirstPass);
  for (;;) {
    // One pass that fails must not end the monitor.
    try {
      run_health_pass(memory, sources);
    } catch (const std::exception& error) {
      log_startup(fmt::format("health: passe interrompue ({})", error.what()));
    }
    std::this_thread::sleep_for(kPause);
  }
}

}  // namespace talvo
