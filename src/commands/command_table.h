#pragma once

#include <span>
#include <string_view>

#include "commands/command_handler.h"

namespace talvo {

enum class CommandKind { direct, task };

struct CommandEntry {
  std::string_view name;
  CommandKind kind;
  CommandHandler handler;
};

// The page commands the program answers. A command is listed once its body
// exists; any other name is unknown.
std::span<const CommandEntry> command_table();

// Exact, case-sensitive match: the length first, then the bytes.
const CommandEntry* find_command(std::span<const CommandEntry> table, std::string_view name);

}  // namespace talvo
