#include "platform/xdg/xdg_startup_entries.h"

#include <unistd.h>

#include <algorithm>
#include <map>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "platform/base/os_error.h"
#include "platform/base/unicode.h"
#include "platform/files/file_read.h"
#include "platform/files/file_write.h"
#include "platform/files/files.h"
#include "platform/run/program_search.h"
#include "platform/xdg/desktop_entry.h"
#include "platform/xdg/folders.h"
#include "platform/xdg/user_folders.h"

namespace talvo::platform {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kEntryCap = 1u << 20;
constexpr std::string_view kSuffix = ".desktop";

// One readable entry file of one folder.
struct EntryFile {
  fs::path path;
  std::string text;
  DesktopEntry entry;
};

// File name (bytes) to entry, in name order.
using EntryFiles = std::map<std::string, EntryFile>;

std::string entry_path_text(const fs::path& path) {
  return replace_invalid_utf8(path.native());
}

std::string failure_at(const fs::path& path, int code) {
  return fmt::format("{} : {}", entry_path_text(path), os_error_text(code));
}

bool is_entry_name(std::string_view name) {
  return name.size() > kSuffix.size() && name.ends_with(kSuffix);
}

bool is_application(const DesktopEntry& entry) {
  const std::optional<std::string> type = entry.text("Type");
  return !type || *type == "Application";
}

// The entry's text; none when it is gone, is no regular file, or is no
// application entry.
std::expected<std::optional<EntryFile>, std::string> read_entry(const fs::path& path) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return std::optional<EntryFile>();
  std::expected<std::optional<std::string>, ReadFailure> text =
      read_file_if_present(path, {.cap = kEntryCap});
  if (!text) {
    return std::unexpected(fmt::format("{} : {}", entry_path_text(path), text.error().text));
  }
  if (!*text) return std::optional<EntryFile>();
  std::optional<DesktopEntry> entry = parse_desktop_entry(**text);
  if (!entry || !is_application(*entry)) return std::optional<EntryFile>();
  return EntryFile{path, std::move(**text), std::move(*entry)};
}

std::expected<EntryFiles, std::string> read_folder(const fs::path& folder) {
  EntryFiles files;
  std::error_code error;
  fs::directory_iterator listing(folder, error);
  if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory) {
    return files;
  }
  for (; !error && listing != fs::directory_iterator(); listing.increment(error)) {
    const std::string name = listing->path().filename().native();
    if (!is_entry_name(name)) continue;
    std::expected<std::optional<EntryFile>, std::string> read = read_entry(listing->path());
    if (!read) return std::unexpected(std::move(read.error()));
    if (*read) files.emplace(name, std::move(**read));
  }
  if (error) return std::unexpected(failure_at(folder, error.value()));
  return files;
}

bool program_exists(const std::string& program) {
  if (program.starts_with('/')) return ::access(program.c_str(), X_OK) == 0;
  return find_program(program).has_value();
}

bool shows_in(const std::vector<std::string>& desktops, const std::vector<std::string>& listed) {
  return std::any_of(desktops.begin(), desktops.end(), [&](const std::string& desktop) {
    return std::find(listed.begin(), listed.end(), desktop) != listed.end();
  });
}

bool is_for_desktop(const DesktopEntry& entry, const std::vector<std::string>& desktops) {
  const std::vector<std::string> only = entry.list("OnlyShowIn");
  if (!only.empty() && !shows_in(desktops, only)) return false;
  if (shows_in(desktops, entry.list("NotShowIn"))) return false;
  const std::optional<std::string> try_exec = entry.text("TryExec");
  return !try_exec || try_exec->empty() || program_exists(*try_exec);
}

// A system entry's keys with the user's override laid over them.
DesktopEntry overlaid(const DesktopEntry& system, const DesktopEntry* user) {
  if (user == nullptr) return system;
  DesktopEntry merged = *user;
  for (const auto& [key, value] : system.keys) merged.keys.emplace(key, value);
  return merged;
}

StartupProgram program_of(const std::string& file_name, const EntryFile& found,
                          const DesktopEntry& keys, bool system,
                          const std::vector<std::string>& desktops) {
  const bool for_desktop = is_for_desktop(keys, desktops);
  const bool switched_on =
      keys.flag("Hidden") != true && keys.flag("X-GNOME-Autostart-enabled") != false;
  const std::string_view stem =
      std::string_view(file_name).substr(0, file_name.size() - kSuffix.size());
  return StartupProgram{
      .name = replace_invalid_utf8(stem),
      .command = replace_invalid_utf8(trim_white_space(keys.text("Exec").value_or(""))),
      .system = system,
      .enabled = switched_on && for_desktop,
      .for_this_desktop = for_desktop,
      .file = found.path,
  };
}

// The text a switch starts from: the user's entry when it is a whole entry of
// its own, else the system entry it overrides.
std::expected<std::string, std::string> switch_base(const StartupProgram& program,
                                                    const fs::path& user_file) {
  std::expected<std::optional<EntryFile>, std::string> user = read_entry(user_file);
  if (!user) return std::unexpected(std::move(user.error()));
  const bool user_is_whole = *user && (*user)->entry.keys.contains("Exec");
  if (*user && (!program.system || user_is_whole)) return std::move((*user)->text);
  if (!program.system) return std::unexpected(failure_at(user_file, ENOENT));
  std::expected<std::optional<EntryFile>, std::string> system = read_entry(program.file);
  if (!system) return std::unexpected(std::move(system.error()));
  if (!*system) return std::unexpected(failure_at(program.file, ENOENT));
  return std::move((*system)->text);
}

std::string switched_text(std::string text, bool enable) {
  text = with_desktop_entry_key(text, "Hidden", enable ? "false" : "true");
  if (!enable) return text;
  const std::optional<DesktopEntry> entry = parse_desktop_entry(text);
  if (entry && entry->flag("X-GNOME-Autostart-enabled") == false) {
    text = with_desktop_entry_key(text, "X-GNOME-Autostart-enabled", "true");
  }
  return text;
}

std::vector<std::string> split_desktops(std::string_view value) {
  std::vector<std::string> desktops;
  while (!value.empty()) {
    const std::size_t colon = value.find(':');
    const std::string_view desktop = value.substr(0, colon);
    if (!desktop.empty()) desktops.emplace_back(desktop);
    if (colon == std::string_view::npos) break;
    value.remove_prefix(colon + 1);
  }
  return desktops;
}

}  // namespace

std::expected<AutostartFolders, std::string> session_autostart_folders() {
  const std::optional<fs::path> config = config_folder();
  if (!config) {
    return std::unexpected(std::string("dossier de configuration introuvable (HOME non défini)"));
  }
  AutostartFolders folders{.user = *config / "autostart", .system = {}, .desktops = {}};
  for (const fs::path& folder : system_config_folders()) {
    folders.system.push_back(folder / "autostart");
  }
  folders.desktops = split_desktops(environment_text("XDG_CURRENT_DESKTOP").value_or(""));
  return folders;
}

std::expected<std::vector<StartupProgram>, std::string> list_startup_programs(
    const AutostartFolders& folders) {
  std::expected<EntryFiles, std::string> user = read_folder(folders.user);
  if (!user) return std::unexpected(std::move(user.error()));
  EntryFiles system;
  for (const fs::path& folder : folders.system) {
    std::expected<EntryFiles, std::string> found = read_folder(folder);
    if (!found) return std::unexpected(std::move(found.error()));
    for (auto& [name, file] : *found) system.emplace(name, std::move(file));
  }

  std::vector<StartupProgram> programs;
  for (const auto& [name, file] : *user) {
    if (system.contains(name)) continue;
    programs.push_back(program_of(name, file, file.entry, false, folders.desktops));
  }
  for (const auto& [name, file] : system) {
    const auto override_entry = user->find(name);
    const DesktopEntry* user_keys =
        override_entry == user->end() ? nullptr : &override_entry->second.entry;
    programs.push_back(
        program_of(name, file, overlaid(file.entry, user_keys), true, folders.desktops));
  }
  return programs;
}

std::expected<std::vector<StartupProgram>, std::string> list_startup_programs() {
  const std::expected<AutostartFolders, std::string> folders = session_autostart_folders();
  if (!folders) return std::unexpected(folders.error());
  return list_startup_programs(*folders);
}

std::expected<void, std::string> switch_startup_program(const StartupProgram& program, bool enable,
                                                        const AutostartFolders& folders) {
  const fs::path user_file = folders.user / program.file.filename();
  std::expected<std::string, std::string> base = switch_base(program, user_file);
  if (!base) return std::unexpected(std::move(base.error()));
  std::error_code error;
  fs::create_directories(folders.user, error);
  if (error) return std::unexpected(failure_at(folders.user, error.value()));
  const std::expected<void, WriteFailure> written =
      write_file(user_file, switched_text(std::move(*base), enable), {.mode = 0600});
  if (!written) {
    return std::unexpected(
        fmt::format("{} : {}", entry_path_text(user_file), written.error().text));
  }
  return {};
}

std::expected<void, std::string> switch_startup_program(const StartupProgram& program,
                                                        bool enable) {
  const std::expected<AutostartFolders, std::string> folders = session_autostart_folders();
  if (!folders) return std::unexpected(folders.error());
  return switch_startup_program(program, enable, *folders);
}

}  // namespace talvo::platform
