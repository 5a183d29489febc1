/*
 * Starts the services page's three commands as unordered task commands: listing services, changing
 * one service by name with a stop flag, and counting running services. Each failure goes through
 * TaskFailure::plain.
 */
#include "commands/services_commands.h"

#include "commands/command_task.h"
#include "commands/record_answers.h"
#include "system/running_services.h"
#include "system/services_change.h"
#include "system/services_listing.h"

namespace talvo::commands {

void list_services(AsyncRuntime& runtime, desktop::PageCall& call) {
  start_command_task(runtime, std::move(call), list_windows_services, TaskFailure::plain());
}

void set_service(AsyncRuntime& runtime, desktop::PageCall& call) {
  // Reads a text "name" and a flag "stop"; if read_arguments refuses either, start_command_task
  // fails the call before change_service runs.
  start_command_task(
      runtime, std::move(call),
      [](const std::string& name, bool stop) { return change_service(name, stop); },
      TaskFailure::plain(), Arg<arg::Text>{"name"}, Arg<arg::Flag>{"stop"});
}

void running_services(AsyncRuntime& runtime, desktop::PageCall& call) {
  start_command_task(runtime, std::move(call), count_running_services, TaskFailure::plain());
}

}  // namespace talvo::commands
