#pragma once

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace talvo::test {

// GLib's own reading of the desktop's files, taken straight from GLib: the
// answer the program's reading is held against.

// A desktop entry file through GLib's key file and application entry, as a
// GNOME session reads an autostart entry.
struct GlibReading {
  std::string load_error{};           // why GLib's key file refuses the file; empty when it reads
  bool application = false;           // GDesktopAppInfo takes it (Type, TryExec and Exec programs)
  bool hidden = false;                // Hidden, as GLib's entry reads it
  bool autostart_on = true;           // X-GNOME-Autostart-enabled missing, or true
  bool shown = true;                  // g_desktop_app_info_get_show_in for the desktop
  std::optional<std::string> exec{};  // the Exec line GLib's entry holds
  std::optional<std::string> name{};  // Name, the French one where there is one
  std::vector<std::string> only_show_in{};

  // The session starts it.
  bool starts() const {
    return load_error.empty() && application && !hidden && autostart_on && shown && exec;
  }
};

GlibReading glib_reading(const std::filesystem::path& file, const std::string& desktop = "GNOME");

// How many entries GLib's bookmark file finds in a recent-files list; none
// when GLib cannot read it.
std::optional<int> glib_bookmark_count(const std::filesystem::path& list);

// GLib's XDG user folders (g_get_user_special_dir) of a session whose HOME
// and XDG_CONFIG_HOME are these, asked of a process of their own: each
// user-dirs.dirs key with the folder GLib gives it, none where it gives none.
// The process's temporary and other XDG folders lie under `home`. Fails with
// the reason when that process cannot be run.
using GlibUserFolders = std::map<std::string, std::optional<std::string>>;
std::expected<GlibUserFolders, std::string> glib_user_folders(const std::filesystem::path& home,
                                                              const std::filesystem::path& config);

}  // namespace talvo::test
