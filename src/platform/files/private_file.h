#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace talvo::platform {

// Files that hold secrets or that only this program writes. None of these
// functions follows a symbolic link in the file's own place, and every file
// they create has mode 0600 whatever the umask.

// The content of a regular file; nothing when no file of that name exists.
// A link or anything but a regular file in its place is an error.
std::expected<std::optional<std::string>, std::string> read_private_file(
    const std::filesystem::path& path);

// Writes the bytes to a temporary file beside `path`, flushes it and links it
// into place without ever replacing an existing name: true when this call
// created the file, false when one was already there. Readers never see a
// partial file, even after a crash.
std::expected<bool, std::string> publish_private_file(const std::filesystem::path& path,
                                                      std::string_view bytes);

// Replaces `path` with a private file holding the bytes: a new file beside it,
// created exclusively, filled and flushed, is renamed onto `path` (a link in
// its place is replaced, never written through). Readers see the old bytes or
// the new ones. On failure the new file is removed and `path` is unchanged.
std::expected<void, std::string> replace_private_file(const std::filesystem::path& path,
                                                      std::string_view bytes);

// The same for a script that the user's desktop runs: mode 0700.
std::expected<void, std::string> replace_private_program(const std::filesystem::path& path,
                                                         std::string_view bytes);

// Creates a file that must not exist yet, writes every byte and flushes it.
// A file that could not be written whole is removed again.
std::expected<void, std::string> write_new_private_file(const std::filesystem::path& path,
                                                        std::string_view bytes);

}  // namespace talvo::platform
