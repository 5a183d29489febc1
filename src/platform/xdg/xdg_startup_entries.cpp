#include "platform/xdg/xdg_startup_entries.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "platform/base/os_error.h"
#include "platform/base/unicode.h"
#include "platform/files/file_read.h"
#include "platform/files/file_write.h"
#include "platform/files/folder_listing.h"
#include "platform/xdg/desktop_entry.h"
#include "platform/xdg/folders.h"
#include "platform/xdg/user_folders.h"

namespace talvo::platform {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSuffix = ".desktop";
constexpr std::string_view kAutostartSwitch = "X-GNOME-Autostart-enabled";

// One entry file of one folder: what GLib read, or why it could not be read.
struct EntryFile {
  fs::path path;
  std::expected<DesktopEntry, std::string> entry;
  bool unread = false;  // past the entry cap: `entry` says so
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

// An entry file GLib can read that is no application entry at all.
bool is_other_kind(const EntryFile& file) {
  if (!file.entry) return false;
  if (!file.entry->has_group()) return true;
  const std::optional<std::string> type = file.entry->text("Type");
  return type && *type != "Application";
}

// "16 Mio", "64 Kio": the entry cap as the listing names it.
std::string cap_text(std::uint64_t bytes) {
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return fmt::format("{} Mio", bytes >> 20);
  if (bytes >= 1024 && bytes % 1024 == 0) return fmt::format("{} Kio", bytes >> 10);
  return fmt::format("{} octets", bytes);
}

// None when the file is gone or is no regular file.
std::optional<EntryFile> read_entry(const fs::path& path, std::uint64_t cap) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return std::nullopt;
  std::expected<std::optional<std::string>, ReadFailure> text =
      read_file_if_present(path, {.cap = static_cast<std::size_t>(cap)});
  if (!text && text.error().too_large()) {
    return EntryFile{
        path,
        std::unexpected(fmt::format("l’entrée dépasse {} et n’a pas été lue ici", cap_text(cap))),
        true};
  }
  if (!text) {
    return EntryFile{
        path,
        std::unexpected(fmt::format("l’entrée est illisible ({})", std::move(text.error().text))),
        false};
  }
  if (!*text) return std::nullopt;
  return EntryFile{path, DesktopEntry::read(**text), false};
}

std::expected<EntryFiles, std::string> read_folder(const fs::path& folder, std::uint64_t cap) {
  EntryFiles files;
  const std::expected<std::vector<FolderEntry>, int> listed = list_folder(folder);
  if (!listed && (listed.error() == ENOENT || listed.error() == ENOTDIR)) return files;
  if (!listed) return std::unexpected(failure_at(folder, listed.error()));
  for (const FolderEntry& entry : *listed) {
    if (!is_entry_name(entry.name)) continue;
    if (std::optional<EntryFile> read = read_entry(folder / entry.name, cap)) {
      files.emplace(entry.name, std::move(*read));
    }
  }
  return files;
}

std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
  return replace_invalid_utf8(text);
}

bool holds(const std::optional<std::vector<std::string>>& listed, const std::string& desktop) {
  return listed && std::ranges::find(*listed, desktop) != listed->end();
}

// GLib's rule: the first of the session's desktops that either list names
// decides; with none named, OnlyShowIn keeps the entry out.
std::optional<std::string> desktop_refusal(const DesktopEntry& entry,
                                           const std::vector<std::string>& desktops) {
  const std::optional<std::vector<std::string>> only = entry.list("OnlyShowIn");
  const std::optional<std::vector<std::string>> not_in = entry.list("NotShowIn");
  for (const std::string& desktop : desktops) {
    if (holds(only, desktop)) return std::nullopt;
    if (holds(not_in, desktop)) {
      return fmt::format("l’entrée exclut ce bureau ({})", replace_invalid_utf8(desktop));
    }
  }
  if (!only) return std::nullopt;
  return fmt::format("l’entrée est réservée à d’autres bureaux ({})", joined(*only));
}

std::string refusal_of(const DesktopEntry& entry, const std::vector<std::string>& desktops) {
  if (std::optional<std::string> refused = entry.launch_refusal()) return std::move(*refused);
  return desktop_refusal(entry, desktops).value_or("");
}

// The user's file stands for a system entry whole once it names a program;
// a file that only switches the entry gets its other keys from the system's.
bool is_whole(const EntryFile& file) {
  return file.entry && file.entry->has_key("Exec");
}

// `used` is the file the session reads for the entry; `shown` the one whose
// name, command and switch the row shows (the system's, under a user's file
// that only switches it).
StartupProgram program_of(const std::string& file_name, const EntryFile& shown,
                          const EntryFile& used, bool system,
                          const std::vector<std::string>& desktops) {
  const std::string name = replace_invalid_utf8(
      std::string_view(file_name).substr(0, file_name.size() - kSuffix.size()));
  StartupProgram program{.name = name,
                         .file_name = file_name,
                         .display = name,
                         .command = {},
                         .system = system,
                         .enabled = false,
                         .refusal = {},
                         .unread = {},
                         .switchable = true,
                         .file = shown.path};
  if (!used.entry || !shown.entry) {
    const EntryFile& failed = used.entry ? shown : used;
    if (!failed.unread) {
      program.refusal = failed.entry.error();
    } else if (&failed == &used) {
      // The file the session reads is unread: it starts unless that file
      // says otherwise, and only a system entry's own can be switched here.
      program.unread = failed.entry.error();
      program.enabled = true;
      program.switchable = system && &shown == &used;
    }
    // Under a user's file that only switches it, an unread system entry
    // starts nothing, as any other.
    return program;
  }
  const DesktopEntry& keys = *shown.entry;
  if (const std::optional<std::string> display = keys.french_text("Name");
      display && !is_blank(*display)) {
    program.display = *display;
  }
  program.command = std::string(trim_white_space(keys.text("Exec").value_or("")));
  program.refusal = refusal_of(keys, desktops);
  // A user's file that only switches a system entry is what the session
  // reads: it names no program, so nothing starts until a switch makes it
  // whole.
  program.enabled = program.refusal.empty() && &shown == &used && !keys.switched_off();
  return program;
}

std::string failure_of(const EntryFile& file) {
  return entry_path_text(file.path) + " : " + file.entry.error();
}

// The entry a switch starts from: the user's file when it is an entry of its
// own or a whole copy, else the system entry it replaces; an empty entry for
// a system entry too large to read, which the user's file then only hides.
std::expected<DesktopEntry, std::string> switch_base(const StartupProgram& program,
                                                     const fs::path& user_file, std::uint64_t cap) {
  std::optional<EntryFile> user = read_entry(user_file, cap);
  if (user && !user->entry) return std::unexpected(failure_of(*user));
  if (user && (!program.system || is_whole(*user))) return std::move(*user->entry);
  if (!program.system) return std::unexpected(failure_at(user_file, ENOENT));
  std::optional<EntryFile> system = read_entry(program.file, cap);
  if (!system) return std::unexpected(failure_at(program.file, ENOENT));
  if (system->entry) return std::move(*system->entry);
  if (!system->unread) return std::unexpected(failure_of(*system));
  if (user) return std::move(*user->entry);
  return DesktopEntry::read(fmt::format("[{}]\n", kDesktopEntryGroup));
}

// The user's file of a system entry too large to read, when it only switches
// the entry: switching on removes it, so that the session reads the system's
// entry again (a whole copy of it cannot be made without reading it).
std::optional<std::expected<void, std::string>> switch_on_unread(const StartupProgram& program,
                                                                 const fs::path& user_file,
                                                                 std::uint64_t cap) {
  std::error_code error;
  if (!program.system || fs::file_size(program.file, error) <= cap || error) return std::nullopt;
  const std::optional<EntryFile> user = read_entry(user_file, cap);
  if (!user || !user->entry || is_whole(*user)) return std::nullopt;
  fs::remove(user_file, error);
  if (error) return std::unexpected(failure_at(user_file, error.value()));
  return std::expected<void, std::string>();
}

void switch_entry(DesktopEntry& entry, bool enable) {
  entry.set_flag("Hidden", !enable);
  if (enable && entry.has_key(kAutostartSwitch) && entry.flag(kAutostartSwitch) != true) {
    entry.set_flag(kAutostartSwitch, true);
  }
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
    const AutostartFolders& folders, std::uint64_t entry_cap) {
  std::expected<EntryFiles, std::string> user = read_folder(folders.user, entry_cap);
  if (!user) return std::unexpected(std::move(user.error()));
  EntryFiles system;
  for (const fs::path& folder : folders.system) {
    std::expected<EntryFiles, std::string> found = read_folder(folder, entry_cap);
    if (!found) return std::unexpected(std::move(found.error()));
    for (auto& [name, file] : *found) system.emplace(name, std::move(file));
  }

  std::vector<StartupProgram> programs;
  for (const auto& [name, file] : *user) {
    if (system.contains(name) || is_other_kind(file)) continue;
    programs.push_back(program_of(name, file, file, false, folders.desktops));
  }
  for (const auto& [name, file] : system) {
    const auto replaced = user->find(name);
    const EntryFile& used = replaced == user->end() ? file : replaced->second;
    if (is_other_kind(used)) continue;
    const EntryFile& shown = is_whole(used) ? used : file;
    programs.push_back(program_of(name, shown, used, true, folders.desktops));
  }
  return programs;
}

std::expected<std::vector<StartupProgram>, std::string> list_startup_programs() {
  const std::expected<AutostartFolders, std::string> folders = session_autostart_folders();
  if (!folders) return std::unexpected(folders.error());
  return list_startup_programs(*folders);
}

std::expected<void, std::string> switch_startup_program(const StartupProgram& program, bool enable,
                                                        const AutostartFolders& folders,
                                                        std::uint64_t entry_cap) {
  const fs::path user_file = folders.user / program.file_name;
  if (!program.switchable) {
    return std::unexpected(fmt::format("{} : {}", entry_path_text(program.file), program.unread));
  }
  if (enable) {
    if (auto removed = switch_on_unread(program, user_file, entry_cap)) return *removed;
  }
  std::expected<DesktopEntry, std::string> base = switch_base(program, user_file, entry_cap);
  if (!base) return std::unexpected(std::move(base.error()));
  switch_entry(*base, enable);
  std::error_code error;
  fs::create_directories(folders.user, error);
  if (error) return std::unexpected(failure_at(folders.user, error.value()));
  const std::expected<void, WriteFailure> written =
      write_file(user_file, base->file_text(), {.mode = 0600});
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
