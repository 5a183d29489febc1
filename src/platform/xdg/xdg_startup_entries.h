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
// switched without being read.
inline constexpr std::uint64_t kStartupEntryCap = std::uint64_t{16} << 20;

// This session's folders; fails when the user's configuration folder is unknown.
std::expected<AutostartFolders, std::string> session_autostart_folders();

// The XDG autostart entries ("*.desktop") of the user's folder that no system
// folder has, with the user's entries set aside here, then those of the
// system folders, each group in the order of their file names' bytes, read
// as the session reads them (GLib). A user's entry of a system entry's name
// replaces it whole: the system entry is listed once, in the state the
// user's file gives it (with the user's name and command when that file is a
// whole entry, with Exec). An entry is enabled unless it is switched off
// (Hidden, X-GNOME-Autostart-enabled), and only when the session would start
// it: GLib takes it, its TryExec and Exec programs exist, and it is for this
// desktop (OnlyShowIn, NotShowIn); otherwise it is listed off with the
// reason. An entry that cannot be read is listed off with its reason, and
// one past the entry cap unread, as the session would start it unless the
// user's file switches it off. Files without a [Desktop Entry] group or of
// another Type are not entries. A folder that cannot be read fails the
// listing with its reason.
std::expected<std::vector<StartupProgram>, std::string> list_startup_programs(
    const AutostartFolders& folders, std::uint64_t entry_cap = kStartupEntryCap);
std::expected<std::vector<StartupProgram>, std::string> list_startup_programs();

// Switches a listed entry on or off. The user's own entry is changed in place
// (Hidden, and X-GNOME-Autostart-enabled when it kept the entry off); one
// past the entry cap is set aside under its name and ".talvo-off", which no
// session reads, and comes back under its own name when switched on. A
// system entry is switched off by the user's entry of its name holding only
// Type, Name and Hidden=true, or by Hidden in the user's whole copy; it is
// switched on by removing the user's file where that file only switched it
// or is a copy that differs from the system's in Hidden alone, so that no
// copy is left to hide the system's later changes; a copy is written only
// where the system's own entry is off. Neither way reads an entry past the
// cap. Files are written through GLib and replaced whole, never through a
// link.
std::expected<void, std::string> switch_startup_program(const StartupProgram& program, bool enable,
                                                        const AutostartFolders& folders,
                                                        std::uint64_t entry_cap = kStartupEntryCap);
std::expected<void, std::string> switch_startup_program(const StartupProgram& program, bool enable);

}  // namespace talvo::platform
