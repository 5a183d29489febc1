#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace talvo::platform {

// The one link reader: what the link `name` in the open folder `at` holds,
// as bytes, however long. The errno value on failure (EINVAL: not a link).
std::expected<std::string, int> read_link_at(int at, const char* name);

// The same for the link a path names.
std::expected<std::string, int> read_link(const std::filesystem::path& link);

}  // namespace talvo::platform
