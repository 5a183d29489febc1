#pragma once

#include <filesystem>
#include <optional>

namespace talvo::platform {

// The per-user application data root: LOCALAPPDATA when set, else
// XDG_DATA_HOME, else ~/.local/share. Empty when none is usable.
std::optional<std::filesystem::path> local_app_data();

// The user's home folder (HOME, else the password database).
std::optional<std::filesystem::path> home_folder();

// TEMP, then TMP, then TMPDIR, then /tmp.
std::filesystem::path temp_folder();

// The value of an environment variable when it is set, not empty and valid UTF-8.
std::optional<std::string> environment_text(const char* name);

// The value of an environment variable when it is set (empty included) and
// valid UTF-8.
std::optional<std::string> environment_value(const char* name);

}  // namespace talvo::platform
