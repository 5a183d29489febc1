#include "commands/scan_commands.h"

#include "commands/command_task.h"
#include "commands/record_answers.h"
#include "engine/engine_info.h"
#include "engine/scan_driver.h"
#include "engine/scan_skips.h"
#include "shell/pending_scan.h"

namespace talvo::commands {
namespace {

// What a scan command answers when its job did not return: a zero summary
// that carries the runtime's text as its error.
TaskFailure interrupted_scan() {
  return TaskFailure::in_record([](const std::string& runtime_text) {
    ScanSummary summary;
    summary.error = runtime_text;
    return scan_summary_to_json(summary);
  });
}

}  // namespace

void scan_quick(AsyncRuntime& runtime, desktop::PageCall& call) {
  start_command_task(runtime, std::move(call), quick_scan_job, interrupted_scan(),
                     Arg<arg::CallingWindow>{});
}

void scan_full(AsyncRuntime& runtime, desktop::PageCall& call) {
  start_command_task(runtime, std::move(call), full_scan_job, interrupted_scan(),
                     Arg<arg::CallingWindow>{});
}

// A path that reached the page from the command line is scanned by its real
// bytes, whatever text the page shows for it.
void scan_path(AsyncRuntime& runtime, desktop::PageCall& call) {
  start_command_task(
      runtime, std::move(call),
      [](const std::shared_ptr<desktop::Window>& window, const std::string& path) {
        return path_scan_job(window, native_scan_path(path));
      },
      interrupted_scan(), Arg<arg::CallingWindow>{}, Arg<arg::Text>{"path"});
}

void cancel_scan(AsyncRuntime&, desktop::PageCall& call) {
  run_direct_command(call, cancel_running_scan, Arg<arg::CallingWindow>{});
}

void take_pending_scan(AsyncRuntime&, desktop::PageCall& call) {
  run_direct_command(call, take_pending_scan_path);
}

void skipped_folders(AsyncRuntime&, desktop::PageCall& call) {
  run_direct_command(call, [] { return talvo::skipped_folder_names(); });
}

// May wait on the calling thread for the start-up compilation of the rules.
void engine_info(AsyncRuntime&, desktop::PageCall& call) {
  run_direct_command(call, read_engine_info);
}

}  // namespace talvo::commands
