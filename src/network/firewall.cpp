/*
 * Reads the three nftables firewall profiles into a FirewallStatus and switches them. all_on holds
 * only when domain, private and public are all on.
 */
#include "network/firewall.h"

#include "logs/startup_log.h"
#include "platform/system/nftables_firewall.h"
#include "store/history.h"

namespace talvo {

std::expected<FirewallStatus, std::string> firewall_profiles() {
  const std::expected<platform::FirewallProfiles, std::string> profiles =
      platform::read_firewall_profiles();
  if (!profiles) return std::unexpected(profiles.error());
  FirewallStatus status;
  status.domain = profiles->domain;
  status.private_profile = profiles->private_profile;
  status.public_profile = profiles->public_profile;
  status.all_on = status.domain && status.private_profile && status.public_profile;
  return status;
}

std::expected<FirewallStatus, std::string> firewall_set_job(bool enable) {
  // A failed switch returns its reason and writes no history. A failed history write is only
  // logged. The profiles are then read back, so a read failure after a successful switch still
  // returns an error.
  std::expected<void, std::string> switched = platform::switch_firewall(enable);
  if (!switched) return std::unexpected(switched.error());
  log_if_failed(history_log_action(enable ? "Pare-feu activé" : "Pare-feu désactivé",
                                   "État du pare-feu (nftables) modifié par TALVO."));
  return firewall_profiles();
}

}  // namespace talvo
