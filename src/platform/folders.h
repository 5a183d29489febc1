#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace talvo::platform {

// The per-user application data root: LOCALAPPDATA when set, else
// XDG_DATA_HOME, else ~/.local/share. Empty when none is usable.
std::optional<std::filesystem::path> local_app_data();

// The user's home folder (HOME, else the password database).
std::optional<std::filesystem::path> home_folder();

// Creates the folder with mode 0700 whatever the umask (its missing parents
// with the usual mode). A folder that exists already is left as it is.
std::expected<void, std::string> create_private_folder(const std::filesystem::path& folder);

// TEMP, then TMP, then TMPDIR, then /tmp.
std::filesystem::path temp_folder();

// The value of an environment variable when it is set, not empty and valid UTF-8.
std::optional<std::string> environment_text(const char* name);

// The value of an environment variable when it is set (empty included) and
// valid UTF-8.
std::optional<std::string> environment_value(const char* name);

}  // namespace talvo::platform
