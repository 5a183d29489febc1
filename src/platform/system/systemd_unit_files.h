#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/system/sd_bus_owner.h"

namespace talvo::platform::systemd {

// The installed unit files of services: their states as the manager lists
// them, and what the text of one that is not loaded says.

struct UnitFile {
  std::string path;
  std::string state;
};
// Unit file name ("cups.service") to its file.
using UnitFiles = std::unordered_map<std::string, UnitFile>;

// Every service unit file, from ListUnitFilesByPatterns.
std::expected<UnitFiles, std::string> list_unit_files(sd_bus* bus);

// The state of the file of the unit `name`, which is its template's for an
// instance; empty when it has none.
std::string state_of(const UnitFiles& files, const std::string& name);

// "name@.service", which only instances run.
bool is_template(std::string_view name);

// Description and first ExecStart of a unit file that is not loaded; empty
// where the file cannot be read.
struct UnitFileFacts {
  std::string description;
  std::string command;
};

UnitFileFacts read_unit_file(const std::string& path);

}  // namespace talvo::platform::systemd
