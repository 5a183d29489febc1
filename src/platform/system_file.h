#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace talvo::platform {

// Files that the system owns and the program edits for the user, such as the
// hosts file. They may be links, and in containers a mount point of their own.
// Failures carry the system error text ("message (os error N)").

// The whole content of a regular file, following links. Anything else (a
// folder, a FIFO, a device) is refused without waiting on it.
std::expected<std::string, std::string> read_system_file(const std::filesystem::path& path);

// Replaces the content of an existing file. A link keeps pointing where it
// did: the file it leads to is the one rewritten. The new bytes go to a
// temporary file created exclusively beside that file, with its mode and
// owner, flushed and renamed over it, so readers see the old or the new
// content, never a mix. A file mounted on its own (another device than its
// folder, or a rename refused as busy) cannot be replaced: it is written in
// place instead. An immutable or read-only file is left untouched.
std::expected<void, std::string> rewrite_system_file(const std::filesystem::path& path,
                                                     std::string_view bytes);

}  // namespace talvo::platform
