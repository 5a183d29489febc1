#include "system/startup_entries.h"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "platform/base/hex_text.h"
#include "platform/base/unicode.h"
#include "platform/xdg/xdg_startup_entries.h"

namespace talvo {
namespace {

constexpr std::string_view kOwnEntry = "TALVO Antivirus doit rester actif au démarrage.";
constexpr std::string_view kUnknownEntry = "Entrée de démarrage introuvable.";
// The program's own autostart entry, and nothing else of a name like it.
constexpr std::string_view kOwnFileName = "talvo.desktop";
constexpr std::string_view kOwnName = "talvo";

bool is_own_entry(std::string_view name_or_key) {
  return name_or_key == kOwnName || name_or_key == platform::to_hex_lower(kOwnFileName);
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

std::string reason_text(const platform::StartupProgram& program) {
  if (!program.refusal.empty()) {
    return fmt::format("Ne démarre pas dans cette session : {}.", program.refusal);
  }
  if (program.unread.empty()) return {};
  // The session reads what was not read here: no "ne démarre pas" for it.
  if (program.enabled) {
    return fmt::format("Démarre avec la session sauf si son contenu l’exclut : {}.",
                       program.unread);
  }
  std::string reason = fmt::format("Trop grande pour être affichée : {}.", program.unread);
  if (program.set_aside) {
    reason += fmt::format(" Mise de côté sous le nom « {} », que la session ne lit pas.",
                          platform::replace_invalid_utf8(program.file.filename().native()));
  }
  return reason;
}

// The listing's record of one program: "HKCU" for the user's own, "HKLM" for
// one installed for every user; switchable unless it is the program's own or
// the session would not start it whatever its switch.
StartupEntry startup_entry_of(const platform::StartupProgram& program) {
  return StartupEntry{
      .name = program.name,
      .display = program.display,
      .command = program.command,
      .location = program.system ? "HKLM" : "HKCU",
      .enabled = program.enabled,
      .can_toggle = program.refusal.empty() && program.file_name != kOwnFileName,
      .reason = reason_text(program),
      .key = platform::to_hex_lower(program.file_name),
  };
}

// The page names an entry by its key; a name names the first entry of that
// name (two file names that read alike differ only in their keys).
const platform::StartupProgram* find_program(const std::vector<platform::StartupProgram>& programs,
                                             std::string_view name_or_key, bool system) {
  const auto in_place = [&](const platform::StartupProgram& one) { return one.system == system; };
  const auto by_key = std::ranges::find_if(programs, [&](const platform::StartupProgram& one) {
    return in_place(one) && platform::to_hex_lower(one.file_name) == name_or_key;
  });
  if (by_key != programs.end()) return &*by_key;
  const auto by_name = std::ranges::find_if(programs, [&](const platform::StartupProgram& one) {
    return in_place(one) && one.name == name_or_key;
  });
  return by_name == programs.end() ? nullptr : &*by_name;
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
  const platform::StartupProgram* found =
      find_program(*programs, name, is_machine_location(location));
  if (found == nullptr) return std::unexpected(std::string(kUnknownEntry));
  if (!found->refusal.empty()) {
    return std::unexpected(
        fmt::format("« {} » ne démarre pas dans cette session : {}.", found->name, found->refusal));
  }
  if (std::expected<void, std::string> switched = platform::switch_startup_program(*found, enable);
      !switched) {
    return std::unexpected("Modification impossible : " + switched.error());
  }
  if (enable) return fmt::format("« {} » réactivé au démarrage.", found->name);
  return fmt::format("« {} » désactivé au démarrage.", found->name);
}

}  // namespace talvo
