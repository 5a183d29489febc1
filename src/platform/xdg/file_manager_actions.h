#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace talvo::platform {

// "Analyser avec TALVO Antivirus" in the user's file managers: a Nautilus
// script and a KDE service menu, both under the user's data folder, both
// starting the program with --scan and the chosen folder.

inline constexpr std::string_view kNautilusScriptFolder = "nautilus/scripts";
inline constexpr std::string_view kNautilusScriptName = "Analyser avec TALVO Antivirus";
inline constexpr std::string_view kKdeServiceMenuFolder = "kio/servicemenus";
inline constexpr std::string_view kKdeServiceMenuName = "talvo-scan.desktop";

// XDG_DATA_HOME when absolute, else ~/.local/share; the French reason when
// there is no home folder.
std::expected<std::filesystem::path, std::string> user_file_manager_folder();

// The script Nautilus runs with the chosen items as arguments and the open
// folder as working folder: the first chosen folder, else the open one, goes
// to the program after --scan, its bytes untouched.
std::string nautilus_script_text(std::string_view exe);

// The service menu for folders; KDE puts the folder's path in place of %f.
std::string kde_service_menu_text(std::string_view exe);

// Writes both actions under `folder`, creating their folders: each a private
// file with mode 0700 (both desktops run only files their user may execute),
// put in place by a rename, never written through a link. Stops at the first
// failure with the system's text.
std::expected<void, std::string> register_file_manager_actions(const std::filesystem::path& folder,
                                                               std::string_view exe);

}  // namespace talvo::platform
