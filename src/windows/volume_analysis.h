#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace talvo::windows {

extern const std::string_view kDiskAnalysisScript;

// Windows' optimisation analysis of drive C:, as it prints it.
std::expected<std::string, std::string> analyze_system_disk();

}  // namespace talvo::windows
