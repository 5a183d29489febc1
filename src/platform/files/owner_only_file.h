#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace talvo::platform {

struct OwnerOnlyContent {
  std::optional<std::string> bytes;          // none when no file of that name exists
  std::optional<std::uint32_t> former_mode;  // the mode it had when it was not 0600
};

// Reads a small file that must be its owner's alone (a key): never through a
// link, never blocking, regular files only, at most `max_bytes` (a larger file
// is an error). A file whose mode is not 0600 gets 0600 before it is read, and
// the caller learns which mode it had; when that cannot be set, it is an error.
std::expected<OwnerOnlyContent, std::string> read_owner_only_file(const std::filesystem::path& path,
                                                                  std::size_t max_bytes);

}  // namespace talvo::platform
