/*
 * Declares sandbox_analyze, a task command whose failures are written into its report.
 */
#pragma once

#include "commands/command_handler.h"

namespace talvo::commands {

void sandbox_analyze(AsyncRuntime& runtime, desktop::PageCall& call);

}  // namespace talvo::commands
