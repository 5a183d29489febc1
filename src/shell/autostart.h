#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace talvo {

// The three registrations of autostart (Run value, logon task, Startup
// shortcut) and the user's choice in the markers. One lock serialises every
// operation below, so the start-up upkeep never undoes a choice the user has
// just made.

// At every start: switches autostart on the very first time, afterwards
// repairs registrations that point elsewhere, unless the user switched it off.
void maintain_autostart();

// The Run value exists, or else the Startup shortcut does.
bool autostart_enabled();

// A French failure text when the Run value could not be changed.
std::expected<void, std::string> set_autostart_enabled(bool enable);

// Switches, then answers the state read back.
std::expected<bool, std::string> set_autostart_job(bool enable);

// The Run value's data, trimmed; empty when absent or on failure.
std::string read_run_value();
// The program of the logon task's first action, trimmed; empty without one.
std::string logon_task_exe();
// Nothing on success, else the trimmed failure text.
std::expected<void, std::string> register_logon_task(const std::string& exe);

// "TALVO Antivirus.lnk" in the Startup folder under APPDATA; none when APPDATA
// is missing, empty or not valid UTF-8.
std::optional<std::filesystem::path> startup_shortcut_path();

}  // namespace talvo
