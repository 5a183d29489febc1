#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "platform/system/firewall_profiles.h"

namespace talvo::platform {

// The rules the switch loads: our own table, dropping incoming traffic but
// for the loopback, established and related connections, and the IPv6
// neighbour discovery without which IPv6 stops working.
extern const std::string_view kOwnFirewallTable;

// Whether any loaded input hook (ours or another firewall's) drops what no
// rule accepts; the three profiles are one on this host. Fails with the
// French text and nftables' reason (rights, no nftables).
std::expected<FirewallProfiles, std::string> read_firewall_profiles();

// On loads our table afresh, off removes it; other tables are never touched.
std::expected<void, std::string> switch_firewall(bool enable);

}  // namespace talvo::platform
