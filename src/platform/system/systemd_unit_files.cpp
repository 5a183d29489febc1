/*
 * Reads the installed service unit files. list_unit_files asks the manager for every file that
 * matches the service pattern and keys each by its file name, and state_of looks up a unit's
 * state, falling back to its template's. read_unit_file parses a file on disk for its first
 * Description and ExecStart, and start_mode_of_unit_file turns a file state into one of three
 * start modes.
 */
#include "platform/system/systemd_unit_files.h"

#include <filesystem>
#include <utility>

#include "platform/base/unicode.h"
#include "platform/files/file_read.h"
#include "platform/proc/proc_text.h"
#include "platform/system/systemd_manager_calls.h"
#include "platform/system/systemd_units.h"

namespace talvo::platform {
namespace systemd {
namespace {

// Cap passed to read_file for each unit file: 1u << 20, that is 1,048,576 bytes.
constexpr std::size_t kUnitFileCap = 1u << 20;

// "name@instance.service" is installed as "name@.service".
std::string template_of(std::string_view name) {
  const std::size_t at = name.find('@');
  if (at == std::string_view::npos) return std::string(name);
  return std::string(name.substr(0, at + 1)) + ".service";
}

// Unit files name their program after prefixes such as "-" or "@".
std::string_view without_exec_prefixes(std::string_view command) {
  while (!command.empty() &&
         std::string_view("-@:+!|").find(command.front()) != std::string_view::npos) {
    command.remove_prefix(1);
  }
  return command;
}

}  // namespace

std::expected<UnitFiles, std::string> list_unit_files(sd_bus* bus) {
  std::expected<MessageOwner, std::string> reply =
      call_manager(bus, "ListUnitFilesByPatterns", [](sd_bus_message* message) {
        const int r = append_texts(message, {});
        return r < 0 ? r : append_texts(message, {kServicePattern});
      });
  if (!reply) return std::unexpected(std::move(reply.error()));
  sd_bus_message* message = reply->get();
  UnitFiles files;
  int r = sd_bus_message_enter_container(message, 'a', "(ss)");
  while (r >= 0) {
    const char *path = nullptr, *state = nullptr;
    r = sd_bus_message_read(message, "(ss)", &path, &state);
    if (r <= 0) break;
    // Keyed by the last path component; when two directories hold the same name, emplace keeps the
    // first one listed.
    const std::string name = std::filesystem::path(path).filename().string();
    files.emplace(name, UnitFile{path, state});
  }
  if (r >= 0) r = sd_bus_message_exit_container(message);
  if (r < 0) return std::unexpected(unreadable(r));
  return files;
}

std::string state_of(const UnitFiles& files, const std::string& name) {
  auto found = files.find(name);
  if (found == files.end()) found = files.find(template_of(name));
  return found == files.end() ? std::string() : found->second.state;
}

bool is_template(std::string_view name) {
  return name.ends_with("@.service");
}

UnitFileFacts read_unit_file(const std::string& path) {
  UnitFileFacts facts;
  const std::expected<std::string, ReadFailure> text = read_file(path, {.cap = kUnitFileCap});
  if (!text) return facts;
  std::string_view section;
  for (std::string_view line : text_lines(*text)) {
    line = trim_blanks(line);
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    if (line.front() == '[') {
      // The whole bracketed line is kept, so the keys below are matched only under lines that read
      // exactly "[Unit]" or "[Service]" after trimming.
      section = line;
      continue;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = trim_blanks(line.substr(0, equals));
    const std::string_view value = trim_blanks(line.substr(equals + 1));
    // Only the first Description and the first ExecStart of their sections are kept.
    if (section == "[Unit]" && key == "Description" && facts.description.empty()) {
      facts.description = replace_invalid_utf8(value);
    }
    if (section == "[Service]" && key == "ExecStart" && facts.command.empty()) {
      facts.command = replace_invalid_utf8(without_exec_prefixes(value));
    }
  }
  return facts;
}

}  // namespace systemd

std::string_view start_mode_of_unit_file(std::string_view unit_file_state) {
  if (unit_file_state == "enabled" || unit_file_state == "enabled-runtime" ||
      unit_file_state == "linked" || unit_file_state == "linked-runtime") {
    return "Auto";
  }
  if (unit_file_state == "disabled" || unit_file_state == "masked" ||
      unit_file_state == "masked-runtime") {
    return "Disabled";
  }
  // Any other state maps to "Manual", including the empty text that state_of gives for an unknown
  // unit.
  return "Manual";
}

}  // namespace talvo::platform
