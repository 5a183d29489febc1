#pragma once

#include <optional>
#include <string>
#include <vector>

namespace talvo {

// The path after the first "--scan" of an argument list; none when that
// "--scan" is last or followed by an empty argument (a later one is never
// looked at).
std::optional<std::string> scan_argument(const std::vector<std::string>& arguments);

}  // namespace talvo
