/*
 * Declares export_logs, a task command that writes the logs to a chosen path.
 */
#pragma once

#include "commands/command_handler.h"

namespace talvo::commands {

void export_logs(AsyncRuntime& runtime, desktop::PageCall& call);

}  // namespace talvo::commands
