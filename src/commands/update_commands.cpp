/*
 * Runs the update check as a task. A failure is not sent back as an error; it becomes an
 * UpdateInfo record with status `error`.
 */
#include "commands/update_commands.h"

#include "commands/command_task.h"
#include "shell/update_check.h"

namespace talvo::commands {

void check_updates(AsyncRuntime& runtime, desktop::PageCall& call) {
  start_command_task(
      runtime, std::move(call), [] { return check_for_update(); },
      TaskFailure::in_record([](const std::string& text) {
        UpdateInfo broken;
        broken.status = "error";
        broken.message = "Vérification interrompue : " + text;
        return answer_value(broken);
      }));
}

}  // namespace talvo::commands
