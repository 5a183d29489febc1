#include "commands/network_commands.h"

#include "commands/command_task.h"
#include "network/connections.h"
#include "network/firewall.h"
#include "network/web_protection.h"

namespace talvo::commands {

// A web status that cannot be read is off; an unreadable firewall and a change
// that did not happen are errors.

void web_status(AsyncRuntime& runtime, desktop::PageCall& call) {
  start_command_task(runtime, std::move(call), talvo::web_status,
                     TaskFailure::fallback(answer_value(WebStatus{})));
}

void web_set(AsyncRuntime& runtime, desktop::PageCall& call) {
  start_command_task(runtime, std::move(call), web_set_job, TaskFailure::plain(),
                     Arg<arg::Flag>{"enable"});
}

void firewall_status(AsyncRuntime& runtime, desktop::PageCall& call) {
  start_command_task(runtime, std::move(call), firewall_profiles, TaskFailure::plain());
}

void firewall_set(AsyncRuntime& runtime, desktop::PageCall& call) {
  start_command_task(runtime, std::move(call), firewall_set_job, TaskFailure::plain(),
                     Arg<arg::Flag>{"enable"});
}

void get_connections(AsyncRuntime& runtime, desktop::PageCall& call) {
  start_command_task(
      runtime, std::move(call), [] { return list_connections(); },
      TaskFailure::fallback(Json::array()));
}

}  // namespace talvo::commands
