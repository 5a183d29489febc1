#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xdg/startup_program.h"

namespace talvo::windows {

// Lists the Run values of HKCU and HKLM with their StartupApproved state, one
// "name||command||hive||enabled" line each, the output switched to UTF-8.
extern const std::string_view kStartupListingScript;

// One line of the listing; none for fewer than four pieces or an empty name.
// Any hive but exactly "HKCU" is the machine's.
std::optional<platform::StartupProgram> parse_startup_line(std::string_view line);

// The entries in output order; fails with the runner's text.
std::expected<std::vector<platform::StartupProgram>, std::string> list_startup_programs();

// Writes the entry's approval value in its hive; the Run value itself is
// never touched. Fails with PowerShell's trimmed error text.
std::expected<void, std::string> switch_startup_program(const platform::StartupProgram& program,
                                                        bool enable);

}  // namespace talvo::windows
