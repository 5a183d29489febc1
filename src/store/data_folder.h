#pragma once

#include <filesystem>

namespace talvo {

// The folder TALVO under the user's data root ("TALVO" under the working folder
// when no root is known). Resolved afresh and created on every call; a failure
// to create it is left to the file operation that follows.
std::filesystem::path data_folder();

std::filesystem::path settings_path();
std::filesystem::path stats_path();
std::filesystem::path history_path();
// Creates the quarantine folder itself.
std::filesystem::path quarantine_dir();

}  // namespace talvo
