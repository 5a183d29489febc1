#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/xdg/xdg_autostart.h"

namespace talvo::windows {

// Autostart through the three registrations of the current user, none of
// them needing administrator rights: the Run value, a logon task and a
// shortcut in the Startup folder. The same functions as the XDG backend; the
// folder is the Startup folder, empty when APPDATA is missing (the shortcut is
// then left out everywhere).

// "Microsoft\Windows\Start Menu\Programs\Startup" under APPDATA; an empty
// path when APPDATA is missing, empty or not valid UTF-8.
std::expected<std::filesystem::path, std::string> user_autostart_folder();

// Absent without a Run value and without the shortcut; current when the Run
// value names the executable with --minimized, the shortcut exists and the
// logon task starts the executable (ASCII case ignored); stale otherwise.
// Failed queries read as empty: this never fails.
std::expected<platform::AutostartState, std::string> read_autostart_entry(
    const std::filesystem::path& folder, std::string_view exe);

// Sets the Run value (its failure is the trimmed PowerShell error), then the
// shortcut and the logon task, whose failures do not make the call fail.
std::expected<void, std::string> write_autostart_entry(const std::filesystem::path& folder,
                                                       std::string_view exe);

// Removes the Run value (its failure is the trimmed PowerShell error), then
// the shortcut and the logon task, whatever becomes of them. The legacy value
// "TalvoAntivirus" goes too.
std::expected<void, std::string> remove_autostart_entry(const std::filesystem::path& folder);

}  // namespace talvo::windows
