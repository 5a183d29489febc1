#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace talvo {

// Past this size the log is deleted before the next line starts a new file.
inline constexpr std::uintmax_t kStartupLogCap = 262'144;

std::filesystem::path startup_log_path();

// Appends "[seconds] message\n" to startup.log. Never fails towards the caller.
void log_startup(std::string_view message);

}  // namespace talvo
