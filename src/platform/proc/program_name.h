#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/proc/process_table.h"

namespace talvo::platform {

// The name a user knows a running program by: its executable's file name, or
// for an interpreter running a script (python*, perl*, ruby*, node, java
// -jar, sh, bash, dash, zsh) the script's file name with the interpreter in
// parentheses, "backup.py (python3.11)". An interpreter without a script
// (interactive, "-c" code, a module) keeps its own name. Bytes, not text.
std::string program_name(std::string_view executable_name,
                         const std::vector<std::string>& command_line);
std::string program_name(const ProcessInfo& process);

// The arguments joined by blanks, for a person to read; the name alone when
// the process shows none.
std::string shown_command_line(const ProcessInfo& process);

}  // namespace talvo::platform
