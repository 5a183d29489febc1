#include "commands/log_commands.h"

#include "commands/command_task.h"
#include "shell/log_export.h"

namespace talvo::commands {

// The path chosen in the save dialog; answers the path written.
void export_logs(AsyncRuntime& runtime, desktop::PageCall& call) {
  start_command_task(
      runtime, std::move(call), [](const std::string& path) { return talvo::export_logs(path); },
      TaskFailure::prefixed("Export impossible : "), Arg<arg::Text>{"path"});
}

}  // namespace talvo::commands
