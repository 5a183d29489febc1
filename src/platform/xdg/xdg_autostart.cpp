/*
 * Builds, checks, reads, writes and removes the program's autostart desktop entry.
 * autostart_entry_text produces the entry's text through the desktop-entry writer.
 * autostart_refusal and read_autostart_entry both parse text back with DesktopEntry::read and
 * compare the parsed Exec arguments against the executable followed by --minimized. What counts as
 * current is therefore what the parser yields, not the text as written. Writing replaces the file
 * through write_file with mode 0600.
 */
#include "platform/xdg/xdg_autostart.h"

#include <array>
#include <system_error>
#include <vector>

#include "platform/files/file_read.h"
#include "platform/files/file_write.h"
#include "platform/files/files.h"
#include "platform/xdg/desktop_entry.h"
#include "platform/xdg/user_folders.h"

namespace talvo::platform {
namespace {

namespace fs = std::filesystem;

// Far above any desktop entry.
constexpr std::size_t kAutostartEntryCap = 1u << 20;

// An entry the session refuses never matches, even with the right arguments; comparing parsed
// arguments makes quoting differences in Exec irrelevant.
bool starts_exe_minimized(const DesktopEntry& entry, std::string_view exe) {
  if (entry.launch_refusal()) return false;
  return entry.exec_arguments() == std::vector<std::string>{std::string(exe), "--minimized"};
}

}  // namespace

std::expected<fs::path, std::string> user_autostart_folder() {
  if (const std::optional<fs::path> config = config_folder()) return *config / "autostart";
  return std::unexpected(
      std::string("le dossier personnel est introuvable (HOME n’est pas défini)."));
}

std::string autostart_entry_text(std::string_view exe) {
  const std::array<std::string, 2> command = {std::string(exe), "--minimized"};
  const std::array<EntryGroup, 1> groups = {EntryGroup{
      .name = std::string(kDesktopEntryGroup),
      .keys = {{"Type", "Application"},
               {"Name", "TALVO Antivirus"},
               {"Comment", "TALVO Antivirus - protection au démarrage"},
               {"Exec", exec_value(command)},
               {"Icon", "talvo"},
               {"Terminal", "false"},
               {"X-GNOME-Autostart-enabled", "true"}},
  }};
  return desktop_entry_file(groups);
}

// Parses back the very text that would be written, so an executable path that cannot make a
// startable Exec line is caught before anything is written.
std::optional<std::string> autostart_refusal(std::string_view exe) {
  const std::expected<DesktopEntry, std::string> entry =
      DesktopEntry::read(autostart_entry_text(exe));
  if (!entry) return entry.error();
  if (std::optional<std::string> refused = entry->launch_refusal()) return refused;
  if (!starts_exe_minimized(*entry, exe)) {
    return std::string("GLib lit un autre programme dans la ligne Exec");
  }
  return std::nullopt;
}

std::expected<AutostartState, std::string> read_autostart_entry(const fs::path& folder,
                                                                std::string_view exe) {
  const fs::path file = folder / kAutostartEntryName;
  std::error_code error;
  // symlink_status examines a link itself; not_found is tested before the error, so a missing file
  // is absent whatever the error code holds.
  const fs::file_status status = fs::symlink_status(file, error);
  if (status.type() == fs::file_type::not_found) return AutostartState::absent;
  if (error) return std::unexpected(error.message());
  // A link, folder or other non-regular file is stale, so the next write replaces it.
  if (status.type() != fs::file_type::regular) return AutostartState::stale;
  std::expected<std::optional<std::string>, ReadFailure> text =
      read_file_if_present(file, {.cap = kAutostartEntryCap, .follow_links = false});
  if (!text) return std::unexpected(std::move(text.error().text));
  // An empty answer from the read means the file is gone by now, so it counts as absent.
  if (!*text) return AutostartState::absent;
  // A file GLib cannot read is no entry the session starts, and no choice of
  // the user's: it is written anew.
  const std::expected<DesktopEntry, std::string> entry = DesktopEntry::read(**text);
  if (!entry) return AutostartState::stale;
  // Tested before the command, so an entry the user switched off stays their choice even when it
  // names another program.
  if (entry->switched_off()) return AutostartState::absent;
  return starts_exe_minimized(*entry, exe) ? AutostartState::current : AutostartState::stale;
}

std::expected<void, std::string> write_autostart_entry(const fs::path& folder,
                                                       std::string_view exe) {
  std::error_code error;
  // create_directories reports no error for a folder that already exists.
  fs::create_directories(folder, error);
  if (error) return std::unexpected(error.message());
  auto written =
      write_file(folder / kAutostartEntryName, autostart_entry_text(exe), {.mode = 0600});
  if (!written) return std::unexpected(std::move(written.error().text));
  return {};
}

std::expected<void, std::string> remove_autostart_entry(const fs::path& folder) {
  return remove_file(folder / kAutostartEntryName);
}

}  // namespace talvo::platform
