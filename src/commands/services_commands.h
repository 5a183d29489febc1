/*
 * Declares the services page's task commands: listing services, changing one service, and counting
 * running ones.
 */
#pragma once

#include "commands/command_handler.h"

namespace talvo::commands {

void list_services(AsyncRuntime& runtime, desktop::PageCall& call);
void set_service(AsyncRuntime& runtime, desktop::PageCall& call);
void running_services(AsyncRuntime& runtime, desktop::PageCall& call);

}  // namespace talvo::commands
