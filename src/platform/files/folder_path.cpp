/*
 * Splits a path into its folder and last name, rejecting any last component that is not a plain
 * entry name, and asks /proc where an open folder now is.
 */
#include "platform/files/folder_path.h"

#include <limits.h>

#include <string>

#include "platform/files/link_target.h"

namespace talvo::platform {

// A change to PATH_MAX or kLongestPath alone fails the build.
static_assert(kLongestPath + 1 == PATH_MAX);

bool is_plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

std::optional<std::string> path_of_open_folder(const Descriptor& folder) {
  if (!folder.valid()) return std::nullopt;
  // The kernel shows the descriptor's folder as the target of this link.
  std::expected<std::string, int> target =
      read_link("/proc/self/fd/" + std::to_string(folder.get()));
  if (!target) return std::nullopt;
  // A folder that was removed meanwhile, or one outside this process's root.
  if (!target->starts_with('/') || target->ends_with(" (deleted)")) return std::nullopt;
  return std::move(*target);
}

std::optional<PathTail> split_last_component(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) {
    if (!is_plain_name(path)) return std::nullopt;
    return PathTail{".", path};
  }
  const std::string_view name = path.substr(slash + 1);
  if (!is_plain_name(name)) return std::nullopt;
  std::string_view folder = path.substr(0, slash);
  while (folder.ends_with('/')) folder.remove_suffix(1);
  // "//b" leaves nothing, so the first byte, the slash, stands for the root.
  if (folder.empty()) folder = path.substr(0, 1);  // the root "/"
  return PathTail{folder, name};
}

}  // namespace talvo::platform
