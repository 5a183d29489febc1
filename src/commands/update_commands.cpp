#include "commands/update_commands.h"

#include "commands/command_task.h"
#include "shell/update_check.h"

namespace talvo::commands {

void check_updates(AsyncRuntime& runtime, desktop::PageCall& call) {
  start_command_task(
      runtime, std::move(call), [] { return check_for_update(); },
      TaskFailure::fallback(answer_value(UpdateInfo{})));
}

}  // namespace talvo::commands
