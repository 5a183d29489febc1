#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/service_unit.h"

namespace talvo::platform {

// Where systemd's manager is asked: the bus at `address`, or the system bus
// when it is empty.
struct SystemdBus {
  std::string address{};
};

// "Auto" for an enabled unit file, "Disabled" for a disabled or masked one,
// "Manual" for every other state (static, indirect, generated, none).
std::string_view start_mode_of_unit_file(std::string_view unit_file_state);

// Every service unit: the loaded ones with their state, main process, memory
// and command, then the installed ones that are not loaded, read from their
// unit files. Without a manager on the bus (no systemd running, as in
// containers) it fails with a text that says so.
std::expected<std::vector<ServiceUnit>, std::string> read_service_units(const SystemdBus& bus = {});

// The loaded service units whose state is active.
std::expected<std::uint32_t, std::string> count_running_service_units(const SystemdBus& bus = {});

// A stop disables the unit file, then stops the unit and waits for the job.
// A restore follows the start type ("Automatic", "Disabled" or "Manual"):
// Automatic enables the unit file and starts the unit, Disabled disables it,
// Manual leaves it as it is. The manager reloads its unit files after each
// change to them. Fails with the manager's answer.
std::expected<void, std::string> change_service_unit(std::string_view name, bool stop,
                                                     std::string_view start_type,
                                                     const SystemdBus& bus = {});

}  // namespace talvo::platform
