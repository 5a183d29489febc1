#pragma once

#include <filesystem>
#include <optional>

namespace talvo::platform {

// The running program's own executable (/proc/self/exe), when it can be had.
std::optional<std::filesystem::path> executable_path();

}  // namespace talvo::platform
