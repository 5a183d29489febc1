#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "quarantine/quarantine_entry.h"

namespace talvo {

// The index is a file anyone can edit: an entry steers file operations only
// when its id is 16 lower-case hexadecimal digits and `stored` is exactly
// id + ".qbin", so that no entry can name a file outside the quarantine folder.
bool entry_steers_files(const QuarantineEntry& entry);

// True for a file name that a blob of this store can have: 16 lower-case
// hexadecimal digits followed by ".qbin".
bool is_blob_name(std::string_view name);

// The blob's path inside the quarantine folder.
std::filesystem::path blob_path(const QuarantineEntry& entry);

// Removes the entry's blob, when there is one; for a blob that no index
// names yet.
void discard_blob(const QuarantineEntry& entry);

// The path a restore writes to: the real path bytes, which must be absolute
// and agree with the path text the user was shown.
std::expected<std::filesystem::path, std::string> restore_target(const QuarantineEntry& entry);

// Fills file_name, original_path and original_path_bytes from a real path.
void describe_original(const std::filesystem::path& path, QuarantineEntry& entry);

}  // namespace talvo
