#pragma once

#include <cstdint>
#include <string_view>

namespace talvo {

extern const std::string_view kRunningServicesScript;

// The number of services whose status is Running; 0 when the query fails or
// does not answer a number.
std::uint32_t count_running_services();

}  // namespace talvo
