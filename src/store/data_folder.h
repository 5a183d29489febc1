#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/descriptor.h"

namespace talvo {

inline constexpr std::string_view kDataFolderName = "TALVO";

// The folder TALVO under the user's data root ("TALVO" under the working folder
// when no root is known). Resolved afresh and created on every call; a failure
// to create it is left to the file operation that follows.
std::filesystem::path data_folder();

// The folder `name` in the data folder, made private to the user when it is
// missing; the refusal when the data folder was refused, and then nothing is
// made.
std::expected<std::filesystem::path, std::string> data_subfolder(std::string_view name);

std::filesystem::path settings_path();
std::filesystem::path stats_path();
std::filesystem::path history_path();
// Creates the quarantine folder itself.
std::filesystem::path quarantine_dir();

// At start: the data folder and the quarantine folder, where they exist, must
// be the user's alone. One of the user's own that others may enter is
// narrowed to 0700 (a note says so); one that belongs to another user is
// refused (a refusal says so), and from then on no store reads or writes
// anything in it.
struct DataFolderCheck {
  std::vector<std::string> notes;
  std::vector<std::string> refusals;
};
DataFolderCheck check_data_folders();

// The data folder and the quarantine folder of the user an elevated worker
// acts for, where that user's folder variables put them: the data folder
// opened from the root following only the links of root or of `owner`, and
// stepping into no folder of another user (as the user's own program would
// reach it, and no other user could lead the worker elsewhere); the
// quarantine in it without following any link. Each is kept only when
// `owner` owns it. A missing one is absent; a data folder that is there but
// cannot be reached so, or is another user's, is absent too, and
// `unreachable` says why. Nothing is made and nothing is changed.
struct OwnedDataFolders {
  std::optional<platform::Descriptor> data;
  std::optional<platform::Descriptor> quarantine;
  // A French clause; empty when the data folder was reached or is missing.
  std::string unreachable{};
};
OwnedDataFolders open_owned_data_folders(std::uint32_t owner);

// Why the store file at `path` may not be used: it lies in a folder the last
// check refused. Nothing when it may.
std::optional<std::string> refused_store_path(const std::filesystem::path& path);

}  // namespace talvo
