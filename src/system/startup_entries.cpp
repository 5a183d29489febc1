#include "system/startup_entries.h"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "platform/base/unicode.h"
#include "platform/xdg/xdg_startup_entries.h"

namespace talvo {
namespace {

constexpr std::string_view kOwnEntry = "TALVO Antivirus doit rester actif au démarrage.";
constexpr std::string_view kUnknownEntry = "Entrée de démarrage introuvable.";

bool is_own_entry(std::string_view name) {
  return platform::to_lower_unicode(name).find("talvo") != std::string::npos;
}

bool is_machine_location(std::string_view location) {
  return location.size() == 4 && platform::equals_ignore_ascii_case(location, "hklm");
}

std::expected<std::vector<platform::StartupProgram>, std::string> startup_programs() {
  std::expected<std::vector<platform::StartupProgram>, std::string> programs =
      platform::list_startup_programs();
  if (!programs) {
    return std::unexpected("Lecture des programmes au démarrage impossible : " + programs.error());
  }
  return programs;
}

// The listing's record of one program: "HKCU" for the user's own, "HKLM" for
// one installed for every user; switchable unless it is the program's own or
// not for this desktop.
StartupEntry startup_entry_of(const platform::StartupProgram& program) {
  return StartupEntry{
      .name = program.name,
      .command = program.command,
      .location = program.system ? "HKLM" : "HKCU",
      .enabled = program.enabled,
      .can_toggle = program.for_this_desktop && !is_own_entry(program.name),
  };
}

}  // namespace

std::expected<std::vector<StartupEntry>, std::string> list_startup_entries() {
  const std::expected<std::vector<platform::StartupProgram>, std::string> programs =
      startup_programs();
  if (!programs) return std::unexpected(programs.error());
  std::vector<StartupEntry> entries;
  entries.reserve(programs->size());
  for (const platform::StartupProgram& program : *programs) {
    entries.push_back(startup_entry_of(program));
  }
  return entries;
}

std::expected<std::string, std::string> toggle_startup_entry(std::string_view name,
                                                             std::string_view location,
                                                             bool enable) {
  if (is_own_entry(name)) return std::unexpected(std::string(kOwnEntry));
  const std::expected<std::vector<platform::StartupProgram>, std::string> programs =
      startup_programs();
  if (!programs) return std::unexpected(programs.error());
  const bool system = is_machine_location(location);
  const auto found =
      std::find_if(programs->begin(), programs->end(), [&](const platform::StartupProgram& one) {
        return one.name == name && one.system == system;
      });
  if (found == programs->end()) return std::unexpected(std::string(kUnknownEntry));
  if (!found->for_this_desktop) {
    return std::unexpected(
        fmt::format("« {} » ne démarre pas dans cette session : il est prévu pour un autre bureau "
                    "ou son programme est absent.",
                    name));
  }
  if (std::expected<void, std::string> switched = platform::switch_startup_program(*found, enable);
      !switched) {
    return std::unexpected("Modification impossible : " + switched.error());
  }
  if (enable) return fmt::format("« {} » réactivé au démarrage.", name);
  return fmt::format("« {} » désactivé au démarrage.", name);
}

}  // namespace talvo
