#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "platform/files/file_identity.h"

namespace talvo::platform {

using FileIdentitySet = std::unordered_set<FileIdentity, FileIdentityHash>;

// One line of /proc/<pid>/maps that maps a file: its device and inode as the
// kernel gives them, and its path when the line names one.
struct MappedFile {
  FileIdentity identity;
  std::string_view path;  // empty, or absolute; " (deleted)" kept as the kernel wrote it
};

// None for an anonymous mapping (inode 0) or a malformed line.
std::optional<MappedFile> parse_maps_line(std::string_view line);

// Every file that some process holds open (/proc/<pid>/fd) or has mapped
// (/proc/<pid>/maps) at this moment, and every process's working folder and
// root folder, by identity. A mapped file is also taken
// by the identity its path has now, which differs on stacked file systems.
// Processes that end meanwhile, or whose files this user may not look at
// (another user's, without root), add nothing. Fails with the reason when
// the process folder itself cannot be listed. `root` stands for /proc in tests.
std::expected<FileIdentitySet, std::string> read_held_files(
    const std::filesystem::path& root = "/proc");

}  // namespace talvo::platform
