#include "commands/autostart_commands.h"

#include "commands/command_task.h"
#include "shell/autostart.h"

namespace talvo::commands {

// An entry that cannot be read is a failure with its reason, never "off".
void get_autostart(AsyncRuntime& runtime, desktop::PageCall& call) {
  start_command_task(runtime, std::move(call), autostart_enabled, TaskFailure::plain());
}

// Answers the state read back afterwards, not the one asked for.
void set_autostart(AsyncRuntime& runtime, desktop::PageCall& call) {
  start_command_task(runtime, std::move(call), set_autostart_job, TaskFailure::plain(),
                     Arg<arg::Flag>{"enable"});
}

}  // namespace talvo::commands
