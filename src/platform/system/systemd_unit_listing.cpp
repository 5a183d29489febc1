// The listing of the service units: the loaded ones with their facts, then
// the installed ones that nothing has loaded.

#include "platform/system/systemd_units.h"

#include <algorithm>
#include <optional>
#include <unordered_set>
#include <utility>

#include "platform/base/unicode.h"
#include "platform/system/systemd_loaded_units.h"
#include "platform/system/systemd_manager_calls.h"
#include "platform/system/systemd_unit_files.h"

namespace talvo::platform {
namespace systemd {
namespace {

// The display text is the manager's description, and running means the active state is exactly
// "active", so "activating" counts as not running. The start mode comes from the unit's file
// state, or its template's, and the process id, command and memory come from the GetAll answer.
ServiceUnit loaded_unit(const LoadedUnit& unit, const PendingFacts& facts, const UnitFiles& files) {
  return ServiceUnit{
      .name = unit.name,
      .display = unit.description,
      .description = {},
      .running = unit.active_state == "active",
      .start_mode = std::string(start_mode_of_unit_file(state_of(files, unit.name))),
      .process_id = facts.facts.main_pid,
      .path = facts.facts.command,
      .memory_bytes = facts.facts.memory,
  };
}

// Installed services that nothing has loaded: stopped, described by their file.
void add_unloaded_units(const UnitFiles& files, const std::unordered_set<std::string>& loaded,
                        std::vector<ServiceUnit>& units) {
  // Templates are left out since only their instances run, and loaded names are left out so that
  // no unit is listed twice.
  std::vector<std::pair<std::string, const UnitFile*>> unloaded;
  for (const auto& [name, file] : files) {
    if (!name.ends_with(".service") || is_template(name) || loaded.contains(name)) continue;
    unloaded.emplace_back(name, &file);
  }
  // Sorts by name; the names are unique map keys, so the pointers never decide the order.
  std::sort(unloaded.begin(), unloaded.end());
  for (const auto& [name, file] : unloaded) {
    const UnitFileFacts facts =
        file->state.starts_with("masked") ? UnitFileFacts{} : read_unit_file(file->path);
    units.push_back(ServiceUnit{
        .name = replace_invalid_utf8(name),
        .display = facts.description,
        .description = {},
        .running = false,
        .start_mode = std::string(start_mode_of_unit_file(file->state)),
        .process_id = 0,
        .path = facts.command,
        .memory_bytes = std::nullopt,
    });
  }
}

}  // namespace
}  // namespace systemd

// Makes three manager calls in order: the loaded units, the unit files, then each loaded unit's
// properties, whose results line up by index with the listing. Units that vanished between the
// listing and GetAll are dropped. Loaded units come first in the manager's order, followed by the
// unloaded ones sorted by name.
std::expected<std::vector<ServiceUnit>, std::string> read_service_units(const SystemdBus& where) {
  std::expected<BusOwner, std::string> bus = systemd::open_bus(where);
  if (!bus) return std::unexpected(std::move(bus.error()));
  std::expected<std::vector<systemd::LoadedUnit>, std::string> loaded =
      systemd::list_loaded_units(bus->get(), {});
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  std::expected<systemd::UnitFiles, std::string> files = systemd::list_unit_files(bus->get());
  if (!files) return std::unexpected(std::move(files.error()));
  std::expected<std::vector<systemd::PendingFacts>, std::string> facts =
      systemd::read_all_facts(bus->get(), *loaded);
  if (!facts) return std::unexpected(std::move(facts.error()));

  std::vector<ServiceUnit> units;
  std::unordered_set<std::string> loaded_names;
  for (std::size_t i = 0; i < loaded->size(); ++i) {
    if ((*facts)[i].vanished) continue;
    units.push_back(systemd::loaded_unit((*loaded)[i], (*facts)[i], *files));
    loaded_names.insert((*loaded)[i].name);
  }
  systemd::add_unloaded_units(*files, loaded_names, units);
  return units;
}

// Counts the loaded service units whose active state is "active"; the listing has already left out
// units marked not-found.
std::expected<std::uint32_t, std::string> count_running_service_units(const SystemdBus& where) {
  std::expected<BusOwner, std::string> bus = systemd::open_bus(where);
  if (!bus) return std::unexpected(std::move(bus.error()));
  const std::expected<std::vector<systemd::LoadedUnit>, std::string> active =
      systemd::list_loaded_units(bus->get(), {"active"});
  if (!active) return std::unexpected(active.error());
  return static_cast<std::uint32_t>(active->size());
}

}  // namespace talvo::platform
