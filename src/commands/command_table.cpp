/*
 * Holds the fixed list of page command names, each tied to its handler and to its kind: direct
 * handlers answer on the event loop, task handlers run their work on the runtime. command_table
 * hands out the whole list as a span, and find_command looks a name up in any such span. The kind
 * is only carried beside each handler; nothing in this file acts on it. Each name appears once,
 * and a name listed twice would resolve to its earlier entry.
 */
#include "commands/command_table.h"

#include <array>

#include "commands/autostart_commands.h"
#include "commands/cleaner_commands.h"
#include "commands/dashboard_commands.h"
#include "commands/drive_commands.h"
#include "commands/history_commands.h"
#include "commands/log_commands.h"
#include "commands/network_commands.h"
#include "commands/process_commands.h"
#include "commands/quarantine_commands.h"
#include "commands/realtime_commands.h"
#include "commands/sandbox_commands.h"
#include "commands/scan_commands.h"
#include "commands/services_commands.h"
#include "commands/settings_commands.h"
#include "commands/startup_commands.h"
#include "commands/system_commands.h"
#include "commands/update_commands.h"
#include "commands/window_commands.h"

namespace talvo {
namespace {

using enum CommandKind;

// Direct commands run on the event-loop thread and answer at once; task
// commands read their arguments and run their work on the runtime. No
// command that reads a store runs on the loop: a file of any size would hold
// it up. Each body lives in its feature's <feature>_commands.cpp.
constexpr std::array kCommands = {
    CommandEntry{"get_settings", task, commands::get_settings},
    CommandEntry{"save_settings", task, commands::save_settings},
    CommandEntry{"settings_limits", direct, commands::settings_limits},
    CommandEntry{"get_history", task, commands::get_history},
    CommandEntry{"history_clear", task, commands::history_clear},
    CommandEntry{"log_action", task, commands::log_action},
    CommandEntry{"get_quarantine", task, commands::get_quarantine},
    CommandEntry{"quarantine_delete", task, commands::quarantine_delete},
    CommandEntry{"take_pending_scan", direct, commands::take_pending_scan},
    CommandEntry{"engine_info", direct, commands::engine_info},
    CommandEntry{"skipped_folders", direct, commands::skipped_folders},
    CommandEntry{"window_visible", direct, commands::window_visible},
    CommandEntry{"notify_if_hidden", direct, commands::notify_if_hidden},
    CommandEntry{"notify_action", direct, commands::notify_action},
    CommandEntry{"cancel_scan", direct, commands::cancel_scan},
    CommandEntry{"realtime_start", task, commands::realtime_start},
    CommandEntry{"realtime_stop", task, commands::realtime_stop},
    CommandEntry{"realtime_status", direct, commands::realtime_status},
    CommandEntry{"quarantine_restore", task, commands::quarantine_restore},
    CommandEntry{"quarantine_clear", task, commands::quarantine_clear},
    CommandEntry{"scan_quick", task, commands::scan_quick},
    CommandEntry{"scan_full", task, commands::scan_full},
    CommandEntry{"scan_path", task, commands::scan_path},
    CommandEntry{"sandbox_analyze", task, commands::sandbox_analyze},
    CommandEntry{"get_connections", task, commands::get_connections},
    CommandEntry{"firewall_status", task, commands::firewall_status},
    CommandEntry{"firewall_set", task, commands::firewall_set},
    CommandEntry{"web_status", task, commands::web_status},
    CommandEntry{"web_set", task, commands::web_set},
    CommandEntry{"clean_temp", task, commands::clean_temp},
    CommandEntry{"clean_files", task, commands::clean_files},
    CommandEntry{"empty_recycle_bin", task, commands::empty_recycle_bin},
    CommandEntry{"clean_registry", task, commands::clean_registry},
    CommandEntry{"defrag_analyze", task, commands::defrag_analyze},
    CommandEntry{"list_startup", task, commands::list_startup},
    CommandEntry{"set_startup", task, commands::set_startup},
    CommandEntry{"running_services", task, commands::running_services},
    CommandEntry{"list_services", task, commands::list_services},
    CommandEntry{"set_service", task, commands::set_service},
    CommandEntry{"gpu_info", task, commands::gpu_info},
    CommandEntry{"system_repair", task, commands::system_repair},
    CommandEntry{"check_updates", task, commands::check_updates},
    CommandEntry{"get_autostart", task, commands::get_autostart},
    CommandEntry{"set_autostart", task, commands::set_autostart},
    CommandEntry{"system_snapshot", task, commands::system_snapshot},
    CommandEntry{"kill_process", task, commands::kill_process},
    CommandEntry{"get_dashboard", task, commands::get_dashboard},
    CommandEntry{"list_usb", task, commands::list_usb},
    CommandEntry{"scan_usb", task, commands::scan_usb},
    CommandEntry{"usb_write_protect", task, commands::usb_write_protect},
    CommandEntry{"usb_restore", task, commands::usb_restore},
    CommandEntry{"export_logs", task, commands::export_logs},
};

}  // namespace

// The span views the static constexpr array itself, so it stays valid for the whole program and
// copies no entries. Its size is the number of entries in the initializer.
std::span<const CommandEntry> command_table() {
  return kCommands;
}

// Searches whatever span it is given, not only command_table(), by walking it from the start; the
// cost grows with the table's length.
const CommandEntry* find_command(std::span<const CommandEntry> table, std::string_view name) {
  for (const CommandEntry& entry : table) {
    // The size test turns most names away before any byte is compared, and string_view equality
    // gives the same result without it. For example, "scan_quick" (10) against "scan_full" (9)
    // stops at the size, while "scan_path" (9) against "scan_full" reaches the byte compare.
    if (entry.name.size() == name.size() && entry.name == name) return &entry;
  }
  // Unknown names end here, and so do names that differ only in case; with command_table() an
  // empty name always does, since no entry is empty.
  return nullptr;
}

}  // namespace talvo
