#pragma once

#include <string>
#include <string_view>

#include "store/command_records.h"

namespace talvo {

// Names that are never stopped: the system's core processes, the web view's,
// the desktop session's own, the program's own executable (`own_executable`, its lower-cased file
// name; none when empty), and anything that cannot be a process name (empty, a path).
bool is_protected_process_name(std::string_view lower, std::string_view own_executable);

// Ends by force every process of that name (any letter case) that belongs to
// the user and is not the program, pid 1 or a kernel thread.
KillReport kill_processes_by_name(std::string_view name);

}  // namespace talvo
