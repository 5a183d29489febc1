#include "commands/realtime_commands.h"

#include "commands/command_task.h"
#include "commands/record_answers.h"
#include "realtime/realtime_protection.h"

namespace talvo::commands {

std::expected<RealtimeStatus, std::string> start_realtime_command(
    const std::optional<std::vector<std::string>>& paths) {
  return start_realtime(paths.value_or(std::vector<std::string>{}));
}

void realtime_start(AsyncRuntime&, desktop::PageCall& call) {
  run_direct_command(call, start_realtime_command, Arg<arg::OptionalTextList>{"paths"});
}

void realtime_stop(AsyncRuntime&, desktop::PageCall& call) {
  run_direct_command(call, [] {
    stop_realtime();
    return realtime_status_snapshot();
  });
}

void realtime_status(AsyncRuntime&, desktop::PageCall& call) {
  run_direct_command(call, realtime_status_snapshot);
}

}  // namespace talvo::commands
