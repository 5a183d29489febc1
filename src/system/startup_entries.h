#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xdg/startup_program.h"
#include "store/command_records.h"

namespace talvo {

// The session's startup programs; fails with the reason when they cannot be
// read.
std::expected<std::vector<StartupEntry>, std::string> list_startup_entries();

// Switches a listed entry (not the program's own) on or off. Answers the
// French confirmation or failure text.
std::expected<std::string, std::string> toggle_startup_entry(std::string_view name,
                                                             std::string_view location,
                                                             bool enable);

}  // namespace talvo
