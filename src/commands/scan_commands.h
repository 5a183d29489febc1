/*
 * Declares the scan commands. Quick, full and path scans run as tasks, while cancelling, taking
 * the pending path, listing skipped folders and reading engine info answer directly.
 */
#pragma once

#include "commands/command_handler.h"

namespace talvo::commands {

void scan_quick(AsyncRuntime& runtime, desktop::PageCall& call);
void scan_full(AsyncRuntime& runtime, desktop::PageCall& call);
void scan_path(AsyncRuntime& runtime, desktop::PageCall& call);
void cancel_scan(AsyncRuntime& runtime, desktop::PageCall& call);
void take_pending_scan(AsyncRuntime& runtime, desktop::PageCall& call);
void engine_info(AsyncRuntime& runtime, desktop::PageCall& call);
void skipped_folders(AsyncRuntime& runtime, desktop::PageCall& call);

}  // namespace talvo::commands
