/*
 * Declares the two startup-entry command handlers, each taking the async runtime and the page
 * call.
 */
#pragma once

#include "commands/command_handler.h"

namespace talvo::commands {

void list_startup(AsyncRuntime& runtime, desktop::PageCall& call);
void set_startup(AsyncRuntime& runtime, desktop::PageCall& call);

}  // namespace talvo::commands
