#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "platform/system/firewall_profiles.h"

namespace talvo::windows {

inline constexpr std::string_view kFirewallProfilesScript =
    R"ps(Get-NetFirewallProfile | ForEach-Object { "$($_.Name)=$($_.Enabled)" })ps";

// Whether the profile is on in the output of the profiles script: the first
// line (cut at LF, a CR before it dropped, not trimmed) that begins with the
// name and contains "true", both compared in full Unicode lower case.
bool firewall_profile_on(std::string_view output, std::string_view profile);

// The three profiles as the script reads them; fails with the runner's text.
std::expected<platform::FirewallProfiles, std::string> read_firewall_profiles();

// Switches all three profiles; fails with "Modification du pare-feu impossible
// (droits administrateur requis) : " and PowerShell's error text as it stands.
std::expected<void, std::string> switch_firewall(bool enable);

}  // namespace talvo::windows
