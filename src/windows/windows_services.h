#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/service_unit.h"

namespace talvo::windows {

// Every service with the working set of its process, as one compact JSON
// array, the console output switched to UTF-8 first.
extern const std::string_view kServicesQuery;
extern const std::string_view kRunningServicesScript;

// The PowerShell line that stops the service (start type Disabled, then a
// forced stop) or restores its start type ("Automatic", "Disabled" or
// "Manual"), starting it when that is Automatic.
std::string service_change_script(std::string_view name, bool stop, std::string_view start_type);

// The services as the query prints them; fails with the runner's text or
// when the output is not one array of service objects.
std::expected<std::vector<platform::ServiceUnit>, std::string> read_service_units();

// The services whose status is Running.
std::expected<std::uint32_t, std::string> count_running_service_units();

// Runs the change script; fails with PowerShell's error text.
std::expected<void, std::string> change_service_unit(std::string_view name, bool stop,
                                                     std::string_view start_type);

}  // namespace talvo::windows
