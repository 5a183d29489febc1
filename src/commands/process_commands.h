/*
 * Declares the task commands that take a process snapshot and stop processes by name.
 */
#pragma once

#include "commands/command_handler.h"

namespace talvo::commands {

void system_snapshot(AsyncRuntime& runtime, desktop::PageCall& call);
void kill_process(AsyncRuntime& runtime, desktop::PageCall& call);

}  // namespace talvo::commands
