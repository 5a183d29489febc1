/*
 * Declares get_dashboard, a task command answering stats alongside engine and watcher state.
 */
#pragma once

#include "commands/command_handler.h"

namespace talvo::commands {

void get_dashboard(AsyncRuntime& runtime, desktop::PageCall& call);

}  // namespace talvo::commands
