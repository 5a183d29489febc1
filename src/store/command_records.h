#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/json_form.h"

namespace talvo {

// Answers of the page commands whose records no store owns. Fields are in
// their JSON order; a default-made record is the empty answer a command gives
// when its work did not return (numbers 0, flags false, texts and lists empty,
// optional values absent).

struct UpdateInfo {
  bool available = false;
  std::string current_version;
  std::string latest_version;
  bool mandatory = false;
  std::string release_notes;
  std::string status;  // "update_available", "up_to_date", "error" or "offline"
  std::string message;

  bool operator==(const UpdateInfo&) const = default;
};

struct SandboxReport {
  std::string file_name;
  std::uint64_t size_bytes = 0;
  double entropy = 0.0;  // bits per byte
  bool is_pe = false;    // a program: ELF, a "#!" script or a Windows PE file
  std::vector<std::string> detections;
  std::vector<std::string> iocs;
  std::string verdict;  // "Malveillant", "Suspect", "Propre" or "Erreur"
  std::optional<std::string> error;
  std::string executable_kind;  // "ELF", "script", "PE", or empty for no program

  bool operator==(const SandboxReport&) const = default;
};

struct KillReport {
  std::uint32_t killed = 0;
  bool allowed = false;  // false: a protected name, nothing attempted
  std::string message;

  bool operator==(const KillReport&) const = default;
};

struct TempCleanReport {
  std::uint64_t files_deleted = 0;
  std::uint64_t mb_freed = 0;
  std::uint64_t skipped = 0;

  bool operator==(const TempCleanReport&) const = default;
};

// A fact the security score was made without, and why it could not be read.
struct UnreadFact {
  std::string fact;  // "mémoire", "statistiques"
  std::string reason;

  bool operator==(const UnreadFact&) const = default;
};

struct DashboardStats {
  std::uint32_t score = 0;
  std::uint64_t files_scanned = 0;
  std::uint64_t threats_blocked = 0;
  std::uint32_t rules_count = 0;
  bool realtime_active = false;
  std::uint64_t used_mem_mb = 0;
  std::uint64_t total_mem_mb = 0;
  std::uint32_t mem_percent = 0;
  std::string db_status;
  std::string last_scan_label;
  std::vector<UnreadFact> unread_facts{};

  bool operator==(const DashboardStats&) const = default;
};

struct ProcessRow {
  std::string name;  // all processes of that program name together
  std::uint64_t mem_mb = 0;
  std::uint32_t cpu = 0;
  // How many processes, and the command lines of the first five: what the
  // page shows before it closes them.
  std::uint32_t count = 0;
  std::vector<std::string> commands{};

  bool operator==(const ProcessRow&) const = default;
};

struct SystemSnapshot {
  std::uint64_t total_mem_mb = 0;
  std::uint64_t used_mem_mb = 0;
  std::uint32_t cpu_global = 0;
  std::vector<ProcessRow> processes;  // largest memory first
  // Why the memory figures could not be read; they are then answered null.
  std::optional<std::string> memory_unread = {};

  bool operator==(const SystemSnapshot&) const = default;
};

struct UsbDrive {
  std::string mount;
  std::string name;
  double total_gb = 0.0;  // 10^9 bytes
  double free_gb = 0.0;
  bool write_protected = false;
  bool protect_pending = false;
  std::string key;  // the mount point's bytes in hexadecimal: what the page sends back

  bool operator==(const UsbDrive&) const = default;
};

struct StartupEntry {
  std::string name;
  std::string display;  // the name the entry gives itself, the French one where it has one
  std::string command;
  std::string location;  // "HKCU" or "HKLM"
  bool enabled = false;
  bool can_toggle = false;
  std::string reason;  // why the session does not start it, whatever its switch; empty when none
  std::string key;     // its file name's bytes in hexadecimal: what the page sends back

  bool operator==(const StartupEntry&) const = default;
};

struct GpuAdapter {
  std::string name;
  std::string driver;
  std::optional<std::uint64_t> vram_mb{};  // null where the driver does not tell

  bool operator==(const GpuAdapter&) const = default;
};

struct NetConnection {
  std::string remote;
  std::uint32_t port = 0;
  std::string state;
  std::string process;

  bool operator==(const NetConnection&) const = default;
};

struct UsbScanReport {
  std::string mount;
  std::uint64_t files_scanned = 0;
  std::uint64_t threats_found = 0;
  std::uint64_t quarantined = 0;
  std::uint64_t duration_ms = 0;
  std::optional<std::string> error;
  // Archive and mail members left unscanned, and where the first one lies
  // and why: the scan is then partial.
  std::uint64_t unscanned_members = 0;
  std::string unscanned_reason = {};

  bool operator==(const UsbScanReport&) const = default;
};

struct FirewallStatus {
  bool domain = false;
  bool private_profile = false;  // key "private"
  bool public_profile = false;   // key "public"
  bool all_on = false;

  bool operator==(const FirewallStatus&) const = default;
};

struct WebStatus {
  bool enabled = false;
  std::uint64_t blocked_count = 0;

  bool operator==(const WebStatus&) const = default;
};

Json update_info_to_value(const UpdateInfo& info);
Json sandbox_report_to_value(const SandboxReport& report);
Json kill_report_to_value(const KillReport& report);
Json temp_clean_report_to_value(const TempCleanReport& report);
Json dashboard_stats_to_value(const DashboardStats& stats);
Json system_snapshot_to_value(const SystemSnapshot& snapshot);
Json usb_drive_to_value(const UsbDrive& drive);
Json startup_entry_to_value(const StartupEntry& entry);
Json gpu_adapter_to_value(const GpuAdapter& adapter);
Json net_connection_to_value(const NetConnection& connection);
Json usb_scan_report_to_value(const UsbScanReport& report);
Json firewall_status_to_value(const FirewallStatus& status);
Json web_status_to_value(const WebStatus& status);

// An absent text as null.
Json optional_text_to_value(const std::optional<std::string>& text);

}  // namespace talvo
