/*
 * Declares real-time protection's commands: start and stop run ordered as tasks, and status
 * answers directly.
 */
#pragma once

#include "commands/command_handler.h"

namespace talvo::commands {

void realtime_start(AsyncRuntime& runtime, desktop::PageCall& call);
void realtime_stop(AsyncRuntime& runtime, desktop::PageCall& call);
void realtime_status(AsyncRuntime& runtime, desktop::PageCall& call);

}  // namespace talvo::commands
