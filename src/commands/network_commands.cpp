#include "commands/network_commands.h"

#include "commands/command_task.h"
#include "network/connections.h"
#include "network/firewall.h"
#include "network/web_protection.h"

namespace talvo::commands {

// A hosts file, firewall or list of connections that cannot be read and a
// change that did not happen are errors.

void web_status(AsyncRuntime& runtime, desktop::PageCall& call) {
  start_command_task(runtime, std::move(call), talvo::web_status, TaskFailure::plain());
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
      runtime, std::move(call), [] { return list_connections(); }, TaskFailure::plain());
}

}  // namespace talvo::commands
