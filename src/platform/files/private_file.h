#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace talvo::platform {

// The content of a regular file; nothing when no file of that name exists.
// A link or anything but a regular file in its place is an error.
std::expected<std::optional<std::string>, std::string> read_private_file(
    const std::filesystem::path& path);

}  // namespace talvo::platform
