#include "commands/history_commands.h"

#include "commands/command_task.h"
#include "commands/record_answers.h"
#include "store/history.h"

namespace talvo::commands {

void get_history(AsyncRuntime&, desktop::PageCall& call) {
  run_direct_command(call, history_summary);
}

// A history that could not be saved is answered with why.
void history_clear(AsyncRuntime&, desktop::PageCall& call) {
  run_direct_command(call, [] { return talvo::history_clear(); });
}

void log_action(AsyncRuntime&, desktop::PageCall& call) {
  run_direct_command(
      call,
      [](const std::string& title, const std::string& detail) {
        return history_log_action(title, detail);
      },
      Arg<arg::Text>{"title"}, Arg<arg::Text>{"detail"});
}

}  // namespace talvo::commands
