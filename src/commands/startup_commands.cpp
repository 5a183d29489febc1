/*
 * Binds the page's startup-entry commands to the shared task runner, and both fail with a plain
 * error. Listing takes no arguments. Toggling reads the texts `name` and `location` and the flag
 * `enable` from the call, then hands them to the system layer.
 */
#include "commands/startup_commands.h"

#include "commands/command_task.h"
#include "system/startup_entries.h"

namespace talvo::commands {

void list_startup(AsyncRuntime& runtime, desktop::PageCall& call) {
  start_command_task(runtime, std::move(call), list_startup_entries, TaskFailure::plain());
}

void set_startup(AsyncRuntime& runtime, desktop::PageCall& call) {
  start_command_task(
      runtime, std::move(call),
      [](const std::string& name, const std::string& location, bool enable) {
        // The wrapper lambda only forwards its three arguments, in the same order as the Arg
        // descriptors below.
        return toggle_startup_entry(name, location, enable);
      },
      TaskFailure::plain(), Arg<arg::Text>{"name"}, Arg<arg::Text>{"location"},
      Arg<arg::Flag>{"enable"});
}

}  // namespace talvo::commands
