#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/sd_bus_owner.h"
#include "platform/system/systemd_manager_calls.h"

namespace talvo::platform::systemd {

// What the manager says of the service units it has loaded: their rows in
// its listing, then each one's process, memory and command.

// One row of ListUnitsByPatterns.
struct LoadedUnit {
  std::string name;
  std::string description;
  std::string active_state;
  std::string object_path;
};

// The loaded service units whose state is one of `states` (all when empty),
// without those that are only referenced and have no unit file.
std::expected<std::vector<LoadedUnit>, std::string> list_loaded_units(sd_bus* bus,
                                                                      const Texts& states);

// What a service's properties say of its process and command.
struct ServiceFacts {
  std::uint32_t main_pid = 0;
  std::optional<std::uint64_t> memory;
  std::string command;
};

// One GetAll in flight: where its answer goes.
struct PendingFacts {
  ServiceFacts facts;
  std::optional<std::string> failure;
  bool vanished = false;  // the unit went away between the listing and the call
  std::size_t* in_flight = nullptr;
};

// The properties of every unit, asked a few dozen at a time so that the
// round trips overlap.
std::expected<std::vector<PendingFacts>, std::string> read_all_facts(
    sd_bus* bus, const std::vector<LoadedUnit>& units);

}  // namespace talvo::platform::systemd
