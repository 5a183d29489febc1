#pragma once

namespace talvo::platform {

// Whether each of the firewall's three profiles filters incoming traffic.
struct FirewallProfiles {
  bool domain = false;
  bool private_profile = false;
  bool public_profile = false;

  bool operator==(const FirewallProfiles&) const = default;
};

}  // namespace talvo::platform
