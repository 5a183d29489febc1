#include "commands/process_commands.h"

#include "commands/command_task.h"
#include "system/process_snapshot.h"
#include "system/process_stop.h"

namespace talvo::commands {

void system_snapshot(AsyncRuntime& runtime, desktop::PageCall& call) {
  start_command_task(runtime, std::move(call), system_snapshot_job,
                     TaskFailure::fallback(answer_value(SystemSnapshot{})),
                     Arg<arg::OptionalCount>{"limit"});
}

// A refused name is a report with `allowed` false, never an error.
void kill_process(AsyncRuntime& runtime, desktop::PageCall& call) {
  start_command_task(
      runtime, std::move(call),
      [](const std::string& name) { return kill_processes_by_name(name); },
      TaskFailure::fallback(answer_value(KillReport{})), Arg<arg::Text>{"name"});
}

}  // namespace talvo::commands
