#pragma once

#include "commands/command_handler.h"

namespace talvo::commands {

void get_settings(AsyncRuntime& runtime, desktop::PageCall& call);
void save_settings(AsyncRuntime& runtime, desktop::PageCall& call);

}  // namespace talvo::commands
