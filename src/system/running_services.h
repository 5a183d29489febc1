#pragma once

#include <cstdint>
#include <expected>
#include <string>

namespace talvo {

// The number of services that run; fails with the reason when the service
// manager cannot be read.
std::expected<std::uint32_t, std::string> count_running_services();

}  // namespace talvo
