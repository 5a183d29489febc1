/*
 * Reads the scan target from the command line; std::find stops at the first "--scan", so repeats
 * after it are ignored.
 */
#include "shell/scan_argument.h"

#include <algorithm>

namespace talvo {

std::optional<std::string> scan_argument(const std::vector<std::string>& arguments) {
  const auto found = std::find(arguments.begin(), arguments.end(), "--scan");
  if (found == arguments.end() || std::next(found) == arguments.end() ||
      std::next(found)->empty()) {
    return std::nullopt;
  }
  return *std::next(found);
}

}  // namespace talvo
