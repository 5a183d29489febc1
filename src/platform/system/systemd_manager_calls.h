#pragma once

#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "platform/system/sd_bus_owner.h"
#include "platform/system/systemd_units.h"

namespace talvo::platform::systemd {

// The calls of systemd's manager that the service units are read and
// changed through, and the texts of their failures.

inline constexpr const char* kManagerName = "org.freedesktop.systemd1";
inline constexpr const char* kManagerPath = "/org/freedesktop/systemd1";
inline constexpr const char* kManagerInterface = "org.freedesktop.systemd1.Manager";
inline constexpr const char* kServicePattern = "*.service";

using Texts = std::vector<std::string>;
using Append = std::function<int(sd_bus_message*)>;

// A reply whose fields could not be read.
std::string unreadable(int code);

// A call that failed: no manager on the bus, its refusal, or no answer.
std::string call_failure(const BusError& error, int code);

std::expected<BusOwner, std::string> open_bus(const SystemdBus& where);

// Appends `texts` as one "as" argument.
int append_texts(sd_bus_message* message, const Texts& texts);

// Calls `member` of the manager with the arguments `append` adds.
std::expected<MessageOwner, std::string> call_manager(sd_bus* bus, const char* member,
                                                      const Append& append = {});

}  // namespace talvo::platform::systemd
