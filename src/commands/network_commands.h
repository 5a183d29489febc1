/*
 * Declares the network task commands: reading and switching web protection and the firewall, and
 * listing connections. A failed read or change answers as an error.
 */
#pragma once

#include "commands/command_handler.h"

namespace talvo::commands {

void web_status(AsyncRuntime& runtime, desktop::PageCall& call);
void web_set(AsyncRuntime& runtime, desktop::PageCall& call);
void firewall_status(AsyncRuntime& runtime, desktop::PageCall& call);
void firewall_set(AsyncRuntime& runtime, desktop::PageCall& call);
void get_connections(AsyncRuntime& runtime, desktop::PageCall& call);

}  // namespace talvo::commands
