#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "store/command_records.h"

namespace talvo {

inline constexpr std::string_view kFirewallProfilesScript =
    R"ps(Get-NetFirewallProfile | ForEach-Object { "$($_.Name)=$($_.Enabled)" })ps";

// Whether the profile is on in the output of the profiles script: the first
// line (cut at LF, a CR before it dropped, not trimmed) that begins with the
// name and contains "true", both compared in full Unicode lower case.
bool firewall_profile_on(std::string_view output, std::string_view profile);

// The three profiles as the script reads them; all off when it fails.
FirewallStatus firewall_profiles();

// Switches all three profiles, then reads them back.
std::expected<FirewallStatus, std::string> set_firewall_enabled(bool enable);

// The body of firewall_set: the switch and, when it worked, its history action.
std::expected<FirewallStatus, std::string> firewall_set_job(bool enable);

}  // namespace talvo
