/*
 * Reads the /proc/self/exe link; a failed read or an empty target gives no path rather than an
 * empty one.
 */
#include "platform/proc/executable_path.h"

#include "platform/files/link_target.h"

namespace talvo::platform {

std::optional<std::filesystem::path> executable_path() {
  const std::expected<std::string, int> path = read_link("/proc/self/exe");
  if (!path || path->empty()) return std::nullopt;
  return std::filesystem::path(*path);
}

}  // namespace talvo::platform
