#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace talvo::platform {

// The failure of every start whose program find_program did not find; callers
// that explain it further compare against it.
inline constexpr std::string_view kProgramNotFound = "program not found";

// Resolves the program the runner starts. An absolute path is used as given.
// A bare name is looked for in the absolute folders of PATH only: never in the
// running executable's own folder nor in the working folder, so a file planted
// beside the program or in a downloads folder cannot stand in for a system
// tool. A relative path with a folder part is never resolved.
std::optional<std::filesystem::path> find_program(std::string_view program);

}  // namespace talvo::platform
