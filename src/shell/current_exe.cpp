/*
 * Gives the executable's path as text, or empty when it is unknown or not valid UTF-8.
 */
#include "shell/current_exe.h"

#include "platform/base/unicode.h"
#include "platform/proc/executable_path.h"

namespace talvo {

std::string current_exe_string() {
  const std::optional<std::filesystem::path> path = platform::executable_path();
  if (!path || !platform::is_valid_utf8(path->native())) return {};
  return path->native();
}

}  // namespace talvo
