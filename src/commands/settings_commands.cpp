#include "commands/settings_commands.h"

#include "commands/command_task.h"
#include "commands/record_answers.h"
#include "store/settings.h"

namespace talvo::commands {

void get_settings(AsyncRuntime&, desktop::PageCall& call) {
  run_direct_command(call, settings_get);
}

void save_settings(AsyncRuntime&, desktop::PageCall& call) {
  run_direct_command(call, settings_save, Arg<arg::SettingsRecord>{"value"});
}

}  // namespace talvo::commands
