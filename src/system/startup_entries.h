#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/command_records.h"

namespace talvo {

// Lists the Run values of HKCU and HKLM with their StartupApproved state, one
// "name||command||hive||enabled" line each, the output switched to UTF-8.
extern const std::string_view kStartupListingScript;

// One line of the listing; none for fewer than four pieces or an empty name.
std::optional<StartupEntry> parse_startup_line(std::string_view line);

// The entries in output order; empty when the query fails.
std::vector<StartupEntry> list_startup_entries();

// The approval line for one HKCU or HKLM entry: a 12-byte value whose first
// byte is 2 (enabled) or 3 (switched off), the key created when missing.
std::string startup_approval_script(std::string_view hive, std::string_view name, bool enable);

// Switches a listed, switchable entry (of HKCU, not the program's own) on or
// off; the Run value itself is never touched. Answers the French confirmation
// or failure text.
std::expected<std::string, std::string> toggle_startup_entry(std::string_view name,
                                                             std::string_view location,
                                                             bool enable);

}  // namespace talvo
