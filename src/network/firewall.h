#pragma once

#include <expected>
#include <string>

#include "store/command_records.h"

namespace talvo {

// The three profiles as the firewall reads them; fails with the reason when
// it cannot be read.
std::expected<FirewallStatus, std::string> firewall_profiles();

// The body of firewall_set: switches all three profiles and, when that
// worked, records its history action and reads them back.
std::expected<FirewallStatus, std::string> firewall_set_job(bool enable);

}  // namespace talvo
