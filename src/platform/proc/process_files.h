#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/file_identity.h"

namespace talvo::platform {

// What a process holds at the moment it is looked at, by identity: its working
// folder and the regular files its descriptors lead to. Looking needs the
// rights to trace the process (the user's own ones, or root).
struct ProcessFiles {
  std::optional<FileIdentity> working_folder;
  std::vector<FileIdentity> open_files;
};

// Reads /proc/<pid>/cwd and /proc/<pid>/fd (`root` stands for /proc in
// tests). Fails with the reason when the process is gone or not ours to see.
std::expected<ProcessFiles, std::string> read_process_files(
    std::uint32_t pid, const std::filesystem::path& root = "/proc");

}  // namespace talvo::platform
