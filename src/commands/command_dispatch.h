#pragma once

#include <span>

#include "commands/async_runtime.h"
#include "commands/command_table.h"
#include "desktop/page_call.h"

namespace talvo {

// The handler of every page call, run on the event-loop thread. Returns false,
// leaving the call untouched, for an unknown name (the framework answers it);
// otherwise a direct command has been answered, or a task command's task has
// been started and owns the call.
bool dispatch_command(desktop::PageCall& call);

// The same over a given table and runtime.
bool dispatch_command(AsyncRuntime& runtime, std::span<const CommandEntry> table,
                      desktop::PageCall& call);

}  // namespace talvo
