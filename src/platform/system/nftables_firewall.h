#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "platform/system/firewall_profiles.h"

namespace talvo::platform {

// Whether any loaded input hook (ours or another firewall's) drops what no
// rule accepts; the three profiles are one on this host. Fails with the
// French text and nftables' reason (rights, no nftables).
std::expected<FirewallProfiles, std::string> read_firewall_profiles();

// On loads our own table afresh, off removes it. Our table, `inet talvo`
// marked by its comment, drops incoming traffic but for the loopback,
// established and related connections, and the IPv6 neighbour discovery
// without which IPv6 stops working. Other tables are never touched, another
// program's table of that name included: the switch then fails and says so.
std::expected<void, std::string> switch_firewall(bool enable);

}  // namespace talvo::platform
