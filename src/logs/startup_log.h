#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace talvo {

// Past this size the log is deleted before the next line starts a new file.
inline constexpr std::uintmax_t kStartupLogCap = 262'144;

std::filesystem::path startup_log_path();

// Appends "[seconds] message\n" to startup.log. Never fails towards the caller.
void log_startup(std::string_view message);

// Logs why a step failed that no caller can answer for (the record of work
// already done and answered: history, statistics); a success logs nothing.
void log_if_failed(const std::expected<void, std::string>& result);

}  // namespace talvo
