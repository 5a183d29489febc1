#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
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

// What user-dirs.dirs in `config` sets for one XDG user folder (its key, such
// as XDG_MUSIC_DIR), read as GLib's g_get_user_special_dir reads it: the last
// line that sets the key wins; the value runs from the opening quote to the
// line's last quote, taken as written (a backslash stays a backslash); a
// "$HOME" at its start stands for `home`, "$HOME" alone or "$HOME/" for the
// home itself; one trailing slash goes. None when no line sets the key, or
// the file cannot be read.
std::optional<std::filesystem::path> user_dirs_setting(const std::filesystem::path& config,
                                                       std::string_view key,
                                                       const std::filesystem::path& home);

// One XDG user folder of `home`, with the user-dirs.dirs of `config`: what
// the file sets, else home/fallback. None when the user switched the folder
// off (the desktop's way: it names the home itself) or it names no folder.
std::optional<std::filesystem::path> user_folder_in(const std::filesystem::path& config,
                                                    const std::filesystem::path& home,
                                                    std::string_view key,
                                                    std::string_view fallback);

// The same with this session's configuration folder.
std::optional<std::filesystem::path> user_folder_of(const std::filesystem::path& home,
                                                    std::string_view key,
                                                    std::string_view fallback);

// The Desktop and Downloads folders of this session's home, as above.
std::optional<std::filesystem::path> desktop_folder();
std::optional<std::filesystem::path> downloads_folder();

}  // namespace talvo::platform
