#include "platform/xdg/xdg_startup_entries.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <optional>
#include <span>
#include <system_error>

#include <fmt/format.h>

#include "platform/base/os_error.h"
#include "platform/base/unicode.h"
#include "platform/files/file_read.h"
#include "platform/files/file_write.h"
#include "platform/files/files.h"
#include "platform/files/folder_listing.h"
#include "platform/xdg/desktop_entry.h"
#include "platform/xdg/folders.h"
#include "platform/xdg/user_folders.h"

namespace talvo::platform {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSuffix = ".desktop";
// Added to the name of a user's entry set aside: no session reads it.
constexpr std::string_view kSetAsideSuffix = ".talvo-off";
constexpr std::string_view kAutostartSwitch = "X-GNOME-Autostart-enabled";
constexpr std::string_view kHidden = "Hidden";

// One entry file of one folder: what GLib read, or why it could not be read.
struct EntryFile {
  fs::path path;
  std::expected<DesktopEntry, std::string> entry;
  bool unread = false;  // past the entry cap: `entry` says so
};

// File name (bytes) to entry, in name order.
using EntryFiles = std::map<std::string, EntryFile>;

// The entries of one folder, and the user's entries set aside there (by the
// name they had, "….desktop").
struct FolderFiles {
  EntryFiles entries;
  EntryFiles set_aside;
};

std::string entry_path_text(const fs::path& path) {
  return replace_invalid_utf8(path.native());
}

std::string failure_at(const fs::path& path, int code) {
  return fmt::format("{} : {}", entry_path_text(path), os_error_text(code));
}

bool is_entry_name(std::string_view name) {
  return name.size() > kSuffix.size() && name.ends_with(kSuffix);
}

// The entry name a set-aside file had; none for any other name.
std::optional<std::string> set_aside_entry_name(std::string_view name) {
  if (!name.ends_with(kSetAsideSuffix)) return std::nullopt;
  name.remove_suffix(kSetAsideSuffix.size());
  if (!is_entry_name(name)) return std::nullopt;
  return std::string(name);
}

fs::path set_aside_path(const fs::path& entry_file) {
  fs::path path = entry_file;
  path += kSetAsideSuffix;
  return path;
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

std::expected<FolderFiles, std::string> read_folder(const fs::path& folder, std::uint64_t cap) {
  FolderFiles files;
  const std::expected<std::vector<FolderEntry>, int> listed = list_folder(folder);
  if (!listed && (listed.error() == ENOENT || listed.error() == ENOTDIR)) return files;
  if (!listed) return std::unexpected(failure_at(folder, listed.error()));
  for (const FolderEntry& entry : *listed) {
    const std::optional<std::string> aside = set_aside_entry_name(entry.name);
    if (!aside && !is_entry_name(entry.name)) continue;
    if (std::optional<EntryFile> read = read_entry(folder / entry.name, cap)) {
      (aside ? files.set_aside : files.entries)
          .emplace(aside.value_or(entry.name), std::move(*read));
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
                         .set_aside = false,
                         .file = shown.path};
  if (!used.entry || !shown.entry) {
    const EntryFile& failed = used.entry ? shown : used;
    if (!failed.unread) {
      program.refusal = failed.entry.error();
      return program;
    }
    program.unread = failed.entry.error();
    // The file the session reads is unread: it starts unless that file says
    // otherwise. Under a user's file that only switches it, an unread system
    // entry starts nothing, as any other.
    program.enabled = &failed == &used;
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

// A user's entry set aside: listed off, as no session reads it.
StartupProgram set_aside_program(const std::string& file_name, const EntryFile& file,
                                 const std::vector<std::string>& desktops) {
  StartupProgram program = program_of(file_name, file, file, false, desktops);
  program.enabled = false;
  program.set_aside = true;
  return program;
}

std::string failure_of(const EntryFile& file) {
  return entry_path_text(file.path) + " : " + file.entry.error();
}

std::string path_failure(const fs::path& path, const std::string& text) {
  return fmt::format("{} : {}", entry_path_text(path), text);
}

std::expected<void, std::string> write_entry(const fs::path& user_folder, const fs::path& file,
                                             const std::string& text) {
  std::error_code error;
  fs::create_directories(user_folder, error);
  if (error) return std::unexpected(failure_at(user_folder, error.value()));
  const std::expected<void, WriteFailure> written = write_file(file, text, {.mode = 0600});
  if (!written) return std::unexpected(path_failure(file, written.error().text));
  return {};
}

std::expected<void, std::string> remove_entry(const fs::path& file) {
  if (const FileResult removed = remove_file(file); !removed) {
    return std::unexpected(path_failure(file, removed.error()));
  }
  return {};
}

std::expected<void, std::string> rename_entry(const fs::path& from, const fs::path& to) {
  if (const FileResult renamed = rename_without_replacing(from, to); !renamed) {
    return std::unexpected(path_failure(from, renamed.error()));
  }
  return {};
}

// The user's entry that switches a system entry off and holds nothing else:
// what GLib needs to take it for an application entry (the first group,
// Type), the Name every entry has, and Hidden, which tells every session
// to read the entry of that name as deleted.
std::string switch_off_text(const StartupProgram& program) {
  const EntryGroup group{
      .name = std::string(kDesktopEntryGroup),
      .keys = {{"Type", "Application"}, {"Name", program.display}, {std::string(kHidden), "true"}}};
  return desktop_entry_file(std::span(&group, 1));
}

void switch_entry(DesktopEntry& entry, bool enable) {
  entry.set_flag(kHidden, !enable);
  if (enable && entry.has_key(kAutostartSwitch) && entry.flag(kAutostartSwitch) != true) {
    entry.set_flag(kAutostartSwitch, true);
  }
}

std::expected<void, std::string> write_switched(const fs::path& user_folder, const fs::path& file,
                                                DesktopEntry entry, bool enable) {
  switch_entry(entry, enable);
  return write_entry(user_folder, file, entry.file_text());
}

// The user's own entry is switched in place; one too large to be read and
// written back is set aside under a name no session reads, and comes back
// under its own.
std::expected<void, std::string> switch_own_entry(const StartupProgram& program, bool enable,
                                                  const fs::path& user_folder,
                                                  const fs::path& user_file, std::uint64_t cap) {
  if (program.set_aside) {
    if (!enable) return {};
    return rename_entry(program.file, user_file);
  }
  std::optional<EntryFile> user = read_entry(user_file, cap);
  if (!user) return std::unexpected(failure_at(user_file, ENOENT));
  if (user->unread) {
    // The session reads it whole and starts it unless its content says
    // otherwise: on, it stays as it is.
    if (enable) return {};
    return rename_entry(user_file, set_aside_path(user_file));
  }
  if (!user->entry) return std::unexpected(failure_of(*user));
  return write_switched(user_folder, user_file, std::move(*user->entry), enable);
}

std::expected<void, std::string> switch_system_off(const StartupProgram& program,
                                                   const fs::path& user_folder,
                                                   const fs::path& user_file,
                                                   std::optional<EntryFile> user) {
  if (user && user->unread) {
    // The user's own entry of that name, too large to change: set aside,
    // then the system's is switched off in its place.
    if (auto set_aside = rename_entry(user_file, set_aside_path(user_file)); !set_aside) {
      return set_aside;
    }
    user.reset();
  }
  // A whole copy of the user's keeps what the user made of it; any other file
  // of that name only switches the entry, and is written anew.
  if (user && is_whole(*user)) {
    return write_switched(user_folder, user_file, std::move(*user->entry), false);
  }
  return write_entry(user_folder, user_file, switch_off_text(program));
}

// The system's entry of that file name, as the session finds it: the first
// system folder that has one.
std::optional<EntryFile> system_entry(const AutostartFolders& folders, const fs::path& file_name,
                                      std::uint64_t cap) {
  for (const fs::path& folder : folders.system) {
    if (std::optional<EntryFile> found = read_entry(folder / file_name, cap)) return found;
  }
  return std::nullopt;
}

// On, a system entry is the system's again wherever it can be: the user's
// file goes when it only switches the entry, or when it is a copy that
// differs from the system's in nothing but the switch, so that no copy hides
// the system's later changes. A user's entry set aside under that name comes
// back. A copy is written only where the system's own entry is off.
std::expected<void, std::string> switch_system_on(const AutostartFolders& folders,
                                                  const fs::path& user_file,
                                                  std::optional<EntryFile> user,
                                                  std::uint64_t cap) {
  if (user && user->unread) return {};
  std::optional<EntryFile> system = system_entry(folders, user_file.filename(), cap);
  if (!system) {
    const fs::path first =
        folders.system.empty() ? user_file : folders.system.front() / user_file.filename();
    return std::unexpected(failure_at(first, ENOENT));
  }
  if (!system->entry && !system->unread) return std::unexpected(failure_of(*system));
  const fs::path& user_folder = folders.user;
  if (user && is_whole(*user)) {
    DesktopEntry copy = std::move(*user->entry);
    switch_entry(copy, true);
    if (system->entry && system->entry->flag(kHidden) != true &&
        copy.same_apart_from(*system->entry, kHidden)) {
      return remove_entry(user_file);
    }
    return write_entry(user_folder, user_file, copy.file_text());
  }
  const fs::path aside = set_aside_path(user_file);
  std::error_code error;
  if (fs::is_regular_file(fs::symlink_status(aside, error))) {
    if (auto removed = remove_entry(user_file); !removed) return removed;
    return rename_entry(aside, user_file);
  }
  if (system->entry && system->entry->switched_off()) {
    return write_switched(user_folder, user_file, std::move(*system->entry), true);
  }
  return remove_entry(user_file);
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
  std::expected<FolderFiles, std::string> user = read_folder(folders.user, entry_cap);
  if (!user) return std::unexpected(std::move(user.error()));
  EntryFiles system;
  for (const fs::path& folder : folders.system) {
    std::expected<FolderFiles, std::string> found = read_folder(folder, entry_cap);
    if (!found) return std::unexpected(std::move(found.error()));
    for (auto& [name, file] : found->entries) system.emplace(name, std::move(file));
  }

  // The user's own entries, those set aside among them, in name order.
  std::map<std::string, StartupProgram> own;
  for (const auto& [name, file] : user->entries) {
    if (system.contains(name) || is_other_kind(file)) continue;
    own.emplace(name, program_of(name, file, file, false, folders.desktops));
  }
  for (const auto& [name, file] : user->set_aside) {
    if (user->entries.contains(name) || system.contains(name) || is_other_kind(file)) continue;
    own.emplace(name, set_aside_program(name, file, folders.desktops));
  }
  std::vector<StartupProgram> programs;
  for (auto& [name, program] : own) programs.push_back(std::move(program));
  for (const auto& [name, file] : system) {
    const auto replaced = user->entries.find(name);
    const EntryFile& used = replaced == user->entries.end() ? file : replaced->second;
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
  if (!program.system) {
    return switch_own_entry(program, enable, folders.user, user_file, entry_cap);
  }
  std::optional<EntryFile> user = read_entry(user_file, entry_cap);
  if (user && !user->entry && !user->unread) return std::unexpected(failure_of(*user));
  if (!enable) return switch_system_off(program, folders.user, user_file, std::move(user));
  return switch_system_on(folders, user_file, std::move(user), entry_cap);
}

std::expected<void, std::string> switch_startup_program(const StartupProgram& program,
                                                        bool enable) {
  const std::expected<AutostartFolders, std::string> folders = session_autostart_folders();
  if (!folders) return std::unexpected(folders.error());
  return switch_startup_program(program, enable, *folders);
}

}  // namespace talvo::platform
