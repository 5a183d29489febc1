/*
 * Declares the autostart page commands with the CommandHandler signature.
 */
#pragma once

#include "commands/command_handler.h"

namespace talvo::commands {

void get_autostart(AsyncRuntime& runtime, desktop::PageCall& call);
void set_autostart(AsyncRuntime& runtime, desktop::PageCall& call);

}  // namespace talvo::commands
