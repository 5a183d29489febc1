#include "commands/command_dispatch.h"

#include "logs/panic_log.h"

namespace talvo {

bool dispatch_command(desktop::PageCall& call) {
  return dispatch_command(command_runtime(), command_table(), call);
}

bool dispatch_command(AsyncRuntime& runtime, std::span<const CommandEntry> table,
                      desktop::PageCall& call) {
  const CommandEntry* entry = find_command(table, call.command());
  if (entry == nullptr) return false;
  // Nothing may escape into the toolkit's callback; a body that breaks leaves
  // its call to answer as dropped.
  run_guarded("main", [&] { entry->handler(runtime, call); });
  return true;
}

}  // namespace talvo
