/*
 * Declares the window-level handlers: the visibility query, the notification for a hidden window
 * and the notification action. All three take the runtime and the page call.
 */
#pragma once

#include "commands/command_handler.h"

namespace talvo::commands {

void window_visible(AsyncRuntime& runtime, desktop::PageCall& call);
void notify_if_hidden(AsyncRuntime& runtime, desktop::PageCall& call);
void notify_action(AsyncRuntime& runtime, desktop::PageCall& call);

}  // namespace talvo::commands
