/*
 * Declares the three cleaning page commands with the CommandHandler signature, ready for dispatch.
 */
#pragma once

#include "commands/command_handler.h"

namespace talvo::commands {

void clean_files(AsyncRuntime& runtime, desktop::PageCall& call);
void clean_temp(AsyncRuntime& runtime, desktop::PageCall& call);
void empty_recycle_bin(AsyncRuntime& runtime, desktop::PageCall& call);

}  // namespace talvo::commands
