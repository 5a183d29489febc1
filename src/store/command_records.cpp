/*
 * Turns the command records into the JSON values the page receives, one function per record type.
 * Optional fields become JSON null when absent, through optional_text_to_value or an inline check.
 * Lists of nested records are first built element by element into JSON arrays. Keys are written in
 * each struct's declaration order and, but for the firewall profiles, under the member names.
 */
#include "store/command_records.h"

namespace talvo {
namespace {

// The commands list is written whole; nothing here shortens it.
Json process_row_to_value(const ProcessRow& row) {
  return Json{{"name", row.name},
              {"mem_mb", row.mem_mb},
              {"cpu", row.cpu},
              {"count", row.count},
              {"commands", row.commands}};
}

}  // namespace

// A present but empty text stays an empty string, distinct from null.
Json optional_text_to_value(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

Json update_info_to_value(const UpdateInfo& info) {
  return Json{{"available", info.available},
              {"current_version", info.current_version},
              {"latest_version", info.latest_version},
              {"mandatory", info.mandatory},
              {"release_notes", info.release_notes},
              {"status", info.status},
              {"message", info.message}};
}

// The error key is always present, null when the report carries no error text.
Json sandbox_report_to_value(const SandboxReport& report) {
  return Json{{"file_name", report.file_name},
              {"size_bytes", report.size_bytes},
              {"entropy", report.entropy},
              {"is_pe", report.is_pe},
              {"detections", report.detections},
              {"iocs", report.iocs},
              {"verdict", report.verdict},
              {"error", optional_text_to_value(report.error)},
              {"executable_kind", report.executable_kind}};
}

Json kill_report_to_value(const KillReport& report) {
  return Json{{"killed", report.killed}, {"allowed", report.allowed}, {"message", report.message}};
}

Json temp_clean_report_to_value(const TempCleanReport& report) {
  return Json{{"files_deleted", report.files_deleted},
              {"mb_freed", report.mb_freed},
              {"skipped", report.skipped}};
}

Json dashboard_stats_to_value(const DashboardStats& stats) {
  // Started as an explicit array, so an empty list of facts is still written as an empty array.
  Json unread = Json::array();
  for (const UnreadFact& fact : stats.unread_facts) {
    unread.push_back(Json{{"fact", fact.fact}, {"reason", fact.reason}});
  }
  return Json{{"score", stats.score},
              {"files_scanned", stats.files_scanned},
              {"threats_blocked", stats.threats_blocked},
              {"rules_count", stats.rules_count},
              {"realtime_active", stats.realtime_active},
              {"used_mem_mb", stats.used_mem_mb},
              {"total_mem_mb", stats.total_mem_mb},
              {"mem_percent", stats.mem_percent},
              {"db_status", stats.db_status},
              {"last_scan_label", stats.last_scan_label},
              {"unread_facts", std::move(unread)}};
}

Json system_snapshot_to_value(const SystemSnapshot& snapshot) {
  Json processes = Json::array();
  for (const ProcessRow& row : snapshot.processes) processes.push_back(process_row_to_value(row));
  // Both memory figures turn null together when memory_unread holds a reason, whatever numbers the
  // struct holds: a reason with a total of 16000 still answers null.
  const bool unread = snapshot.memory_unread.has_value();
  return Json{{"total_mem_mb", unread ? Json(nullptr) : Json(snapshot.total_mem_mb)},
              {"used_mem_mb", unread ? Json(nullptr) : Json(snapshot.used_mem_mb)},
              {"cpu_global", snapshot.cpu_global},
              {"processes", std::move(processes)},
              {"memory_unread", unread ? Json(*snapshot.memory_unread) : Json(nullptr)}};
}

// key goes out unchanged, so the page can send back exactly what it received.
Json usb_drive_to_value(const UsbDrive& drive) {
  return Json{{"mount", drive.mount},
              {"name", drive.name},
              {"total_gb", drive.total_gb},
              {"free_gb", drive.free_gb},
              {"write_protected", drive.write_protected},
              {"protect_pending", drive.protect_pending},
              {"key", drive.key}};
}

Json startup_entry_to_value(const StartupEntry& entry) {
  return Json{{"name", entry.name},       {"display", entry.display},
              {"command", entry.command}, {"location", entry.location},
              {"enabled", entry.enabled}, {"can_toggle", entry.can_toggle},
              {"reason", entry.reason},   {"key", entry.key}};
}

Json gpu_adapter_to_value(const GpuAdapter& adapter) {
  // A driver that gives no VRAM figure answers null, not 0.
  const Json memory = adapter.vram_mb ? Json(*adapter.vram_mb) : Json(nullptr);
  return Json{{"name", adapter.name}, {"driver", adapter.driver}, {"vram_mb", memory}};
}

Json net_connection_to_value(const NetConnection& connection) {
  return Json{{"remote", connection.remote},
              {"port", connection.port},
              {"state", connection.state},
              {"process", connection.process}};
}

Json usb_scan_report_to_value(const UsbScanReport& report) {
  return Json{{"mount", report.mount},
              {"files_scanned", report.files_scanned},
              {"threats_found", report.threats_found},
              {"quarantined", report.quarantined},
              {"duration_ms", report.duration_ms},
              {"error", optional_text_to_value(report.error)},
              {"unscanned_members", report.unscanned_members},
              {"unscanned_reason", report.unscanned_reason}};
}

Json firewall_status_to_value(const FirewallStatus& status) {
  return Json{{"domain", status.domain},
              {"private", status.private_profile},
              {"public", status.public_profile},
              {"all_on", status.all_on}};
}

Json web_status_to_value(const WebStatus& status) {
  return Json{{"enabled", status.enabled}, {"blocked_count", status.blocked_count}};
}

}  // namespace talvo
