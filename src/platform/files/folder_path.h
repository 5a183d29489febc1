#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files/descriptor.h"

namespace talvo::platform {

// Where an open folder is now, as the kernel names it (links resolved);
// nothing when that cannot be told.
std::optional<std::string> path_of_open_folder(const Descriptor& folder);

// A path cut before its last component: "/a/b" is "/a" and "b", "/b" is "/"
// and "b", "b" is "." and "b". Nothing when there is no usable last name
// (empty, "/", a trailing "/", "." or "..").
struct PathTail {
  std::string_view folder;
  std::string_view name;
};
std::optional<PathTail> split_last_component(std::string_view path);

// The longest path the system takes in one call, in bytes (PATH_MAX less
// its final NUL).
inline constexpr std::size_t kLongestPath = 4095;

// True for a single component that names an entry of its folder (not empty,
// no "/", no NUL, not "." or "..").
bool is_plain_name(std::string_view name);

}  // namespace talvo::platform
