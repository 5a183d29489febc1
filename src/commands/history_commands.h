/*
 * Declares the history's task commands; all of their jobs run in one shared call order.
 */
#pragma once

#include "commands/command_handler.h"

namespace talvo::commands {

void get_history(AsyncRuntime& runtime, desktop::PageCall& call);
void history_clear(AsyncRuntime& runtime, desktop::PageCall& call);
void log_action(AsyncRuntime& runtime, desktop::PageCall& call);

}  // namespace talvo::commands
