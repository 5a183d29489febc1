/*
 * Declares the quarantine task commands. Listing and deleting share one call order, while clearing
 * and restoring run unordered.
 */
#pragma once

#include "commands/command_handler.h"

namespace talvo::commands {

void get_quarantine(AsyncRuntime& runtime, desktop::PageCall& call);
void quarantine_clear(AsyncRuntime& runtime, desktop::PageCall& call);
void quarantine_delete(AsyncRuntime& runtime, desktop::PageCall& call);
void quarantine_restore(AsyncRuntime& runtime, desktop::PageCall& call);

}  // namespace talvo::commands
