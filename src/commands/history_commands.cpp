#include "commands/history_commands.h"

#include "commands/command_task.h"
#include "commands/record_answers.h"
#include "store/history.h"

namespace talvo::commands {

namespace {

// The history's commands, in the order of their calls.
CallOrder& history_calls() {
  static CallOrder order;
  return order;
}

}  // namespace

// The file may be any size: read on the blocking pool, never on the loop.
void get_history(AsyncRuntime& runtime, desktop::PageCall& call) {
  start_ordered_command_task(runtime, history_calls(), std::move(call), history_summary,
                             TaskFailure::plain());
}

// A history that could not be saved is answered with why.
void history_clear(AsyncRuntime& runtime, desktop::PageCall& call) {
  start_ordered_command_task(
      runtime, history_calls(), std::move(call), [] { return talvo::history_clear(); },
      TaskFailure::plain());
}

void log_action(AsyncRuntime& runtime, desktop::PageCall& call) {
  start_ordered_command_task(
      runtime, history_calls(), std::move(call),
      [](const std::string& title, const std::string& detail) {
        return history_log_action(title, detail);
      },
      TaskFailure::plain(), Arg<arg::Text>{"title"}, Arg<arg::Text>{"detail"});
}

}  // namespace talvo::commands
