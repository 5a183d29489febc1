#include "network/firewall.h"

#include "platform/powershell.h"
#include "platform/unicode.h"
#include "store/history.h"

namespace talvo {

bool firewall_profile_on(std::string_view output, std::string_view profile) {
  const std::string name = platform::to_lower_unicode(profile);
  while (!output.empty()) {
    std::size_t end = output.find('\n');
    std::string_view line = output.substr(0, end);
    if (line.ends_with('\r') && end != std::string_view::npos) line.remove_suffix(1);
    const std::string lower = platform::to_lower_unicode(line);
    if (lower.starts_with(name) && lower.find("true") != std::string::npos) return true;
    if (end == std::string_view::npos) break;
    output.remove_prefix(end + 1);
  }
  return false;
}

FirewallStatus firewall_profiles() {
  const std::string output = platform::run_powershell(kFirewallProfilesScript).value_or("");
  FirewallStatus status;
  status.domain = firewall_profile_on(output, "Domain");
  status.private_profile = firewall_profile_on(output, "Private");
  status.public_profile = firewall_profile_on(output, "Public");
  status.all_on = status.domain && status.private_profile && status.public_profile;
  return status;
}

std::expected<FirewallStatus, std::string> set_firewall_enabled(bool enable) {
  const std::string script =
      std::string("Set-NetFirewallProfile -All -Enabled ") + (enable ? "True" : "False");
  if (auto switched = platform::run_powershell(script); !switched) {
    return std::unexpected("Modification du pare-feu impossible (droits administrateur requis) : " +
                           switched.error());
  }
  return firewall_profiles();
}

std::expected<FirewallStatus, std::string> firewall_set_job(bool enable) {
  auto status = set_firewall_enabled(enable);
  if (status) {
    history_log_action(enable ? "Pare-feu activé" : "Pare-feu désactivé",
                       "État du pare-feu Windows modifié par TALVO.");
  }
  return status;
}

}  // namespace talvo
