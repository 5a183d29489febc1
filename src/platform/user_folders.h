#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace talvo::platform {

// The user's configuration folder: XDG_CONFIG_HOME when absolute, else
// ~/.config.
std::optional<std::filesystem::path> config_folder();

// The user's data folder: XDG_DATA_HOME when absolute, else ~/.local/share.
std::optional<std::filesystem::path> data_home();

// The shared configuration folders of every user: XDG_CONFIG_DIRS (absolute
// entries only), else /etc/xdg.
std::vector<std::filesystem::path> system_config_folders();

// The XDG user folders as user-dirs.dirs names them ("$HOME/..." or an
// absolute path), else ~/Desktop and ~/Downloads.
std::optional<std::filesystem::path> desktop_folder();
std::optional<std::filesystem::path> downloads_folder();

}  // namespace talvo::platform
