#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace talvo::windows {

// The Explorer verb "Analyser avec TALVO Antivirus" of folders, folder
// backgrounds and drives, for the current user. The same functions as the
// file-manager backend; the registry needs no folder, so it is empty here.

std::expected<std::filesystem::path, std::string> user_file_manager_folder();

// The verb key of one Explorer class.
std::string context_menu_verb_key(std::string_view explorer_class);

// Writes the verb, caption, icon and command under the key; outside texts go
// through ps_quote.
std::string context_menu_script(std::string_view verb_key, std::string_view exe,
                                std::string_view placeholder);

// Registers the three classes in order; the first failure stops, with the
// trimmed PowerShell error.
std::expected<void, std::string> register_file_manager_actions(const std::filesystem::path& folder,
                                                               std::string_view exe);

}  // namespace talvo::windows
