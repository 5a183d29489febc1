#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/xdg/startup_program.h"

namespace talvo::platform {

// Where a session's autostart entries are, and which desktop it is.
struct AutostartFolders {
  std::filesystem::path user{};                 // $XDG_CONFIG_HOME/autostart
  std::vector<std::filesystem::path> system{};  // each $XDG_CONFIG_DIRS/autostart, first wins
  std::vector<std::string> desktops{};          // XDG_CURRENT_DESKTOP, split at ':'
};

// Entries are read whole, and by GLib, up to this size: the entry's bytes and
// GLib's copy of its keys, values and comments (kept to write it back) are
// then held at once, about three times the entry at most while GLib holds its
// longest line. A larger entry is listed unread (StartupProgram::unread), and
// a system one still switched.
inline constexpr std::uint64_t kStartupEntryCap = std::uint64_t{16} << 20;

// This session's folders; fails when the user's configuration folder is unknown.
std::expected<AutostartFolders, std::string> session_autostart_folders();

// The XDG autostart entries ("*.desktop") of the user's folder that no system
// folder has, then those of the system folders, each group in the order of
// their file names' bytes, read as the session reads them (GLib). A user's
// entry of a system entry's name replaces it whole: the system entry is
// listed once, in the state the user's file gives it (with the user's name
// and command when that file is a whole entry, with Exec). An entry is
// enabled unless it is
// switched off (Hidden, X-GNOME-Autostart-enabled), and only when the
// session would start it: GLib takes it, its TryExec and Exec programs exist,
// and it is for this desktop (OnlyShowIn, NotShowIn); otherwise it is
// listed off with the reason. An entry that cannot be read is listed off with
// its reason, and one past the entry cap unread, as the session would start
// it unless the user's file switches it off. Files without a [Desktop Entry] group or of another
// Type are not entries. A folder that cannot be read fails the listing with its reason.
std::expected<std::vector<StartupProgram>, std::string> list_startup_programs(
    const AutostartFolders& folders, std::uint64_t entry_cap = kStartupEntryCap);
std::expected<std::vector<StartupProgram>, std::string> list_startup_programs();

// Switches a listed entry on or off by writing the user's entry of its name
// (Hidden, and X-GNOME-Autostart-enabled when it kept the entry off): the
// user's own file is changed in place, a system entry gets a user copy that
// replaces it (from the user's file when that is a whole entry, with Exec;
// else from the system's). The file is written through GLib and replaced
// whole, never written through a link. A system entry past the entry cap is
// switched without reading it: off, the user's file only hides it (Hidden is
// all the override needs); on, that file is removed and the system's entry
// applies again. An unread entry of the user's own is refused.
std::expected<void, std::string> switch_startup_program(const StartupProgram& program, bool enable,
                                                        const AutostartFolders& folders,
                                                        std::uint64_t entry_cap = kStartupEntryCap);
std::expected<void, std::string> switch_startup_program(const StartupProgram& program, bool enable);

}  // namespace talvo::platform
