/*
 * Maps the page's command names to handlers. Direct handlers answer at once on the event-loop
 * thread through run_direct_command. Task handlers pass a job to the runtime through
 * start_command_task, together with a TaskFailure that gives the answer when the job does not
 * return. Each handler lists its Arg readers in the order its body takes its parameters. The
 * answer_value overloads turn store records into Json through each store's own serializer, and
 * find_command looks a name up in the table.
 */
#include "command_table.h"

#include <array>

#include "command_task.h"
#include "commands/pending_scan.h"
#include "commands/quarantine_commands.h"
#include "commands/sandbox_commands.h"
#include "commands/scan_commands.h"
#include "commands/window_commands.h"
#include "engine/engine_info.h"
#include "engine/scan_driver.h"
#include "engine/scan_records.h"
#include "notification_popup.h"
#include "quarantine/quarantine_list.h"
#include "quarantine/quarantine_store.h"
#include "store/history.h"
#include "store/settings.h"

namespace talvo {

// Records whose form their stores own.
inline Json answer_value(const Settings& settings) {
  // The record's Json form is decided by the store's own serializer, not here.
  return settings_to_json(settings);
}
inline Json answer_value(const HistorySummary& summary) {
  return history_summary_to_json(summary);
}
inline Json answer_value(const QuarantineList& list) {
  return quarantine_list_to_json(list);
}
inline Json answer_value(const ScanSummary& summary) {
  return scan_summary_to_json(summary);
}
inline Json answer_value(const EngineInfo& info) {
  return engine_info_to_json(info);
}

namespace {

using desktop::PageCall;

// A command joins the table once its body exists: a handler below that names
// the arguments in their order (run_direct_command or start_command_task, the
// latter with the command's answer to a job that did not return), and a line
// in kCommands. Until then its name is unknown to the page.

// Direct commands: they run on the event-loop thread and answer at once.

void get_settings(AsyncRuntime&, PageCall& call) {
  // This command takes no arguments; the answer is whatever settings_get returns.
  run_direct_command(call, settings_get);
}

void save_settings(AsyncRuntime&, PageCall& call) {
  // The "value" field is read as a settings record and passed to settings_save.
  run_direct_command(call, settings_save, Arg<arg::SettingsRecord>{"value"});
}

void get_history(AsyncRuntime&, PageCall& call) {
  run_direct_command(call, history_summary);
}

// A failed write is not reported: the answer is null whatever happened.
void history_clear(AsyncRuntime&, PageCall& call) {
  // The lambda returns nothing, so the answer is null; history_save receives an empty history.
  run_direct_command(call, [] { history_save({}); });
}

void log_action(AsyncRuntime&, PageCall& call) {
  run_direct_command(
      call,
      [](const std::string& title, const std::string& detail) {
        // The result of history_log_action is dropped, so the answer is null; "title" and "detail"
        // arrive in that order.
        history_log_action(title, detail);
      },
      Arg<arg::Text>{"title"}, Arg<arg::Text>{"detail"});
}

void get_quarantine(AsyncRuntime&, PageCall& call) {
  run_direct_command(call, quarantine_list);
}

void quarantine_clear(AsyncRuntime&, PageCall& call) {
  run_direct_command(call, quarantine_clear_all);
}

void quarantine_delete(AsyncRuntime&, PageCall& call) {
  // The "id" field is read as text and passed to delete_quarantine_entry_command.
  run_direct_command(
      call, [](const std::string& id) { return delete_quarantine_entry_command(id); },
      Arg<arg::Text>{"id"});
}

// May wait on the calling thread for the start-up compilation of the rules.
void engine_info(AsyncRuntime&, PageCall& call) {
  run_direct_command(call, read_engine_info);
}

void take_pending_scan(AsyncRuntime&, PageCall& call) {
  run_direct_command(call, take_pending_scan_path);
}

void window_visible(AsyncRuntime&, PageCall& call) {
  // Arg<arg::CallingWindow> reads no field: it supplies the window the call came from.
  run_direct_command(call, window_is_visible, Arg<arg::CallingWindow>{});
}

void notify_if_hidden(AsyncRuntime&, PageCall& call) {
  // The window comes first, then "title" and "body", matching the lambda's parameters.
  run_direct_command(
      call,
      [](const std::shared_ptr<desktop::Window>& window, const std::string& title,
         const std::string& body) { notify_info(window, title, body); },
      Arg<arg::CallingWindow>{}, Arg<arg::Text>{"title"}, Arg<arg::Text>{"body"});
}

// The application is reached through the calling window.
void notify_action(AsyncRuntime&, PageCall& call) {
  run_direct_command(
      call,
      [](const std::shared_ptr<desktop::Window>& window, const std::string& action) {
        // The notification action goes to the application that owns the calling window.
        handle_notify_action(window->application(), action);
      },
      Arg<arg::CallingWindow>{}, Arg<arg::Text>{"action"});
}

void cancel_scan(AsyncRuntime&, PageCall& call) {
  // Only the calling window is passed, so the cancellation concerns the scan tied to it.
  run_direct_command(call, cancel_running_scan, Arg<arg::CallingWindow>{});
}

// Task commands: read their arguments and run their work on the runtime.

TaskFailure interrupted_scan() {
  // A scan that did not return still answers a scan summary built from the failure text, so the
  // page always receives the same record shape.
  return TaskFailure::in_record(
      [](const std::string& text) { return scan_summary_to_json(interrupted_scan_summary(text)); });
}

void scan_quick(AsyncRuntime& runtime, PageCall& call) {
  // The job receives the calling window, and interrupted_scan() gives the answer when the job does
  // not return.
  start_command_task(runtime, std::move(call), quick_scan_job, interrupted_scan(),
                     Arg<arg::CallingWindow>{});
}

void scan_full(AsyncRuntime& runtime, PageCall& call) {
  start_command_task(runtime, std::move(call), full_scan_job, interrupted_scan(),
                     Arg<arg::CallingWindow>{});
}

void scan_path(AsyncRuntime& runtime, PageCall& call) {
  // The window comes first and the "path" text second, the order path_scan_job takes them.
  start_command_task(runtime, std::move(call), path_scan_job, interrupted_scan(),
                     Arg<arg::CallingWindow>{}, Arg<arg::Text>{"path"});
}

void sandbox_analyze(AsyncRuntime& runtime, PageCall& call) {
  // When the analysis does not return, the page receives the value of an empty SandboxReport.
  start_command_task(runtime, std::move(call), sandbox_analyze_job,
                     TaskFailure::fallback(sandbox_report_to_value(SandboxReport{})),
                     Arg<arg::Text>{"path"});
}

void quarantine_restore(AsyncRuntime& runtime, PageCall& call) {
  // A failure answer is the failure text placed after this French prefix.
  start_command_task(
      runtime, std::move(call), [](const std::string& id) { return quarantine_restore_job(id); },
      TaskFailure::prefixed("Restauration interrompue : "), Arg<arg::Text>{"id"});
}

// Each name must appear once, because find_command returns the first match. The kind tells whether
// the handler answers at once or starts a task.
constexpr std::array kCommands = {
    CommandEntry{"get_settings", CommandKind::direct, get_settings},
    CommandEntry{"save_settings", CommandKind::direct, save_settings},
    CommandEntry{"get_history", CommandKind::direct, get_history},
    CommandEntry{"history_clear", CommandKind::direct, history_clear},
    CommandEntry{"log_action", CommandKind::direct, log_action},
    CommandEntry{"get_quarantine", CommandKind::direct, get_quarantine},
    CommandEntry{"quarantine_clear", CommandKind::direct, quarantine_clear},
    CommandEntry{"quarantine_delete", CommandKind::direct, quarantine_delete},
    CommandEntry{"take_pending_scan", CommandKind::direct, take_pending_scan},
    CommandEntry{"engine_info", CommandKind::direct, engine_info},
    CommandEntry{"window_visible", CommandKind::direct, window_visible},
    CommandEntry{"notify_if_hidden", CommandKind::direct, notify_if_hidden},
    CommandEntry{"notify_action", CommandKind::direct, notify_action},
    CommandEntry{"cancel_scan", CommandKind::direct, cancel_scan},
    CommandEntry{"quarantine_restore", CommandKind::task, quarantine_restore},
    CommandEntry{"scan_quick", CommandKind::task, scan_quick},
    CommandEntry{"scan_full", CommandKind::task, scan_full},
    CommandEntry{"scan_path", CommandKind::task, scan_path},
    CommandEntry{"sandbox_analyze", CommandKind::task, sandbox_analyze},
};

}  // namespace

std::span<const CommandEntry> command_table() {
  // The span views a constexpr array with static storage, so it stays valid for the whole run.
  return kCommands;
}

const CommandEntry* find_command(std::span<const CommandEntry> table, std::string_view name) {
  for (const CommandEntry& entry : table) {
    // Sizes are compared before contents. The result points into `table`, or is null for a name no
    // entry has.
    if (entry.name.size() == name.size() && entry.name == name) return &entry;
  }
  return nullptr;
}

}  // namespace talvo
