/*
 * Reads the three firewall profiles by parsing the Name=Enabled lines that PowerShell prints, and
 * switches all profiles together.
 */
#include "windows/firewall_profiles.h"

#include "platform/base/unicode.h"
#include "windows/powershell.h"

namespace talvo::windows {

bool firewall_profile_on(std::string_view output, std::string_view profile) {
  const std::string name = platform::to_lower_unicode(profile);
  while (!output.empty()) {
    std::size_t end = output.find('\n');
    std::string_view line = output.substr(0, end);
    // A CR is dropped only when an LF follows it, so a last line without an LF keeps its CR.
    if (line.ends_with('\r') && end != std::string_view::npos) line.remove_suffix(1);
    const std::string lower = platform::to_lower_unicode(line);
    // For example, Domain=True lowers to domain=true, which starts with domain and contains true.
    // "true" is searched for anywhere in the line.
    if (lower.starts_with(name) && lower.find("true") != std::string::npos) return true;
    if (end == std::string_view::npos) break;
    output.remove_prefix(end + 1);
  }
  return false;
}

std::expected<platform::FirewallProfiles, std::string> read_firewall_profiles() {
  const platform::RunOutcome output = run_powershell(kFirewallProfilesScript);
  if (!output) return std::unexpected("Lecture du pare-feu impossible : " + output.error());
  // Each profile scans the whole output again from its start.
  return platform::FirewallProfiles{.domain = firewall_profile_on(*output, "Domain"),
                                    .private_profile = firewall_profile_on(*output, "Private"),
                                    .public_profile = firewall_profile_on(*output, "Public")};
}

std::expected<void, std::string> switch_firewall(bool enable) {
  // -All covers every profile in one call, and True or False is passed as literal text.
  const std::string script =
      std::string("Set-NetFirewallProfile -All -Enabled ") + (enable ? "True" : "False");
  if (auto switched = run_powershell(script); !switched) {
    return std::unexpected("Modification du pare-feu impossible (droits administrateur requis) : " +
                           switched.error());
  }
  return {};
}

}  // namespace talvo::windows
