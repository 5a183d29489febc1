/*
 * Declares the removable-drive task commands: listing drives, scanning one mount, switching write
 * protection on several mounts, and restoring one mount.
 */
#pragma once

#include "commands/command_handler.h"

namespace talvo::commands {

void list_usb(AsyncRuntime& runtime, desktop::PageCall& call);
void scan_usb(AsyncRuntime& runtime, desktop::PageCall& call);
void usb_write_protect(AsyncRuntime& runtime, desktop::PageCall& call);
void usb_restore(AsyncRuntime& runtime, desktop::PageCall& call);

}  // namespace talvo::commands
