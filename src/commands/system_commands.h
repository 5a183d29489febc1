/*
 * Declares the handlers for system repair, privacy-trace cleaning, disk analysis and graphics
 * adapter listing, all with the same runtime-and-call signature.
 */
#pragma once

#include "commands/command_handler.h"

namespace talvo::commands {

void system_repair(AsyncRuntime& runtime, desktop::PageCall& call);
void clean_registry(AsyncRuntime& runtime, desktop::PageCall& call);
void defrag_analyze(AsyncRuntime& runtime, desktop::PageCall& call);
void gpu_info(AsyncRuntime& runtime, desktop::PageCall& call);

}  // namespace talvo::commands
