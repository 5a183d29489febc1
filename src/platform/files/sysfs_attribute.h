#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace talvo::platform {

// The value of one sysfs attribute file: its first line, blanks trimmed.
// None when the device has no such attribute (no file of that name); a
// failure naming the file and the reason when it is there but cannot be read
// (a folder or a FIFO in its place, a driver that refuses the read).
std::expected<std::optional<std::string>, std::string> read_sysfs_attribute(
    const std::filesystem::path& file);

}  // namespace talvo::platform
