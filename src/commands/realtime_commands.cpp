#include "commands/realtime_commands.h"

#include "commands/command_task.h"
#include "commands/record_answers.h"
#include "realtime/realtime_protection.h"

namespace talvo::commands {

std::expected<RealtimeStatus, std::string> start_realtime_command(
    const std::optional<std::vector<std::string>>& paths) {
  return start_realtime(paths.value_or(std::vector<std::string>{}));
}

namespace {

// Starts and stops in the order of their calls: the last one holds.
CallOrder& switch_calls() {
  static CallOrder order;
  return order;
}

}  // namespace

// A start records itself in the history and lists the watched trees, a stop
// waits for the detections in hand: never on the loop.
void realtime_start(AsyncRuntime& runtime, desktop::PageCall& call) {
  start_ordered_command_task(runtime, switch_calls(), std::move(call), start_realtime_command,
                             TaskFailure::plain(), Arg<arg::OptionalTextList>{"paths"});
}

void realtime_stop(AsyncRuntime& runtime, desktop::PageCall& call) {
  start_ordered_command_task(
      runtime, switch_calls(), std::move(call),
      [] {
        stop_realtime();
        return realtime_status_snapshot();
      },
      TaskFailure::plain());
}

void realtime_status(AsyncRuntime&, desktop::PageCall& call) {
  run_direct_command(call, realtime_status_snapshot);
}

}  // namespace talvo::commands
