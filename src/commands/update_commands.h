/*
 * Declares the update-check command handler, with the same signature as the other command
 * handlers.
 */
#pragma once

#include "commands/command_handler.h"

namespace talvo::commands {

void check_updates(AsyncRuntime& runtime, desktop::PageCall& call);

}  // namespace talvo::commands
