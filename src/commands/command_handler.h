#pragma once

#include "commands/async_runtime.h"
#include "desktop/page_call.h"

namespace talvo {

// A direct command answers the call before it returns; a task command takes
// the call over and answers it later from the runtime.
using CommandHandler = void (*)(AsyncRuntime& runtime, desktop::PageCall& call);

}  // namespace talvo
