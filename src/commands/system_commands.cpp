/*
 * Binds four system-tool page commands to the shared task runner, and each fails with a plain
 * error. Repair is the only one with arguments: it takes the calling window and the `kind` text.
 * While the check runs, a callback turns each progress record into JSON and emits it to that
 * window.
 */
#include "commands/system_commands.h"

#include "commands/command_task.h"
#include "system/disk_analysis.h"
#include "system/gpu_adapters.h"
#include "system/privacy_traces.h"
#include "system/system_repair.h"

namespace talvo::commands {

namespace {

// The keys match the record's fields, so the page reads the checked, total and differing counts
// under the same names.
Json integrity_progress(const platform::PackageCheckProgress& progress) {
  return Json{
      {"checked", progress.checked}, {"total", progress.total}, {"differing", progress.differing}};
}

}  // namespace

// The check tells every window how far it has come, as `integrity_progress`.
void system_repair(AsyncRuntime& runtime, desktop::PageCall& call) {
  start_command_task(
      runtime, std::move(call),
      [](const std::shared_ptr<desktop::Window>& window, const std::string& kind) {
        // The callback captures the window by reference and emits once for each progress record
        // that repair_system reports.
        return repair_system(kind, [&window](const platform::PackageCheckProgress& progress) {
          // A null window skips the event; the repair itself goes on and its result is still
          // returned.
          if (window) window->emit("integrity_progress", integrity_progress(progress));
        });
      },
      TaskFailure::plain(), Arg<arg::CallingWindow>{}, Arg<arg::Text>{"kind"});
}

void clean_registry(AsyncRuntime& runtime, desktop::PageCall& call) {
  start_command_task(runtime, std::move(call), clear_privacy_traces, TaskFailure::plain());
}

void defrag_analyze(AsyncRuntime& runtime, desktop::PageCall& call) {
  start_command_task(runtime, std::move(call), analyze_system_disk, TaskFailure::plain());
}

void gpu_info(AsyncRuntime& runtime, desktop::PageCall& call) {
  start_command_task(runtime, std::move(call), list_gpus, TaskFailure::plain());
}

}  // namespace talvo::commands
