#pragma once

#include "commands/command_handler.h"

namespace talvo::commands {

void get_settings(AsyncRuntime& runtime, desktop::PageCall& call);
void save_settings(AsyncRuntime& runtime, desktop::PageCall& call);
// What this session lets two settings do: whether the tray icon is drawn and
// whether the high scan priority can be applied.
void settings_limits(AsyncRuntime& runtime, desktop::PageCall& call);

}  // namespace talvo::commands
