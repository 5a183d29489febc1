#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace talvo::platform {

// Failures carry the system error text ("message (os error N)").
using FileResult = std::expected<void, std::string>;

// Removes the name itself: a link, never what it points to, and never a folder.
// A name that does not exist is no failure.
FileResult remove_file(const std::filesystem::path& path);

// Renames `from` to `to` only while no `to` exists; fails with the "existe déjà" text
// otherwise, even when another process creates `to` at the same moment.
FileResult rename_without_replacing(const std::filesystem::path& from,
                                    const std::filesystem::path& to);

}  // namespace talvo::platform
