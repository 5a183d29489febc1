#pragma once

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

// This session's folders; fails when the user's configuration folder is unknown.
std::expected<AutostartFolders, std::string> session_autostart_folders();

// The XDG autostart entries ("*.desktop") of the user's folder that no system
// folder has, then those of the system folders, each group by name. A user's
// entry of a system entry's name overrides it: the system entry is listed
// once, with the state the override gives it. An entry is enabled unless
// Hidden=true or X-GNOME-Autostart-enabled=false, and only when it is for
// this desktop (OnlyShowIn, NotShowIn, a TryExec program that exists).
// Files without a [Desktop Entry] group or of another Type are not entries.
// A folder or entry that cannot be read fails the listing with its reason.
std::expected<std::vector<StartupProgram>, std::string> list_startup_programs(
    const AutostartFolders& folders);
std::expected<std::vector<StartupProgram>, std::string> list_startup_programs();

// Switches a listed entry on or off by writing the user's entry of its name
// (Hidden, and X-GNOME-Autostart-enabled when it said false): the user's own
// file is changed in place, a system entry gets a user copy that overrides
// it. The file is replaced whole, never written through a link.
std::expected<void, std::string> switch_startup_program(const StartupProgram& program, bool enable,
                                                        const AutostartFolders& folders);
std::expected<void, std::string> switch_startup_program(const StartupProgram& program, bool enable);

}  // namespace talvo::platform
