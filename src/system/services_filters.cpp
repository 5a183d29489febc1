#include "system/services_filters.h"

#include <optional>
#include <string>

#include "platform/folders.h"
#include "platform/unicode.h"

namespace talvo {
namespace {

constexpr std::size_t kMaxServiceNameBytes = 256;
constexpr std::string_view kNameSigns = " _.-@$#{}";

bool is_name_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         kNameSigns.find(c) != std::string_view::npos;
}

std::string windows_folder_lowered() {
  const std::optional<std::string> root = platform::environment_value("SystemRoot");
  return platform::to_lower_ascii(root.value_or("C:\\Windows"));
}

}  // namespace

bool is_valid_service_name(std::string_view name) {
  if (name.empty() || name.size() > kMaxServiceNameBytes) return false;
  for (const char c : name) {
    if (!is_name_character(c)) return false;
  }
  return true;
}

bool is_third_party_service(std::string_view path) {
  std::string_view trimmed = platform::trim_white_space(path);
  while (!trimmed.empty() && trimmed.front() == '"') trimmed.remove_prefix(1);
  if (trimmed.empty()) return false;
  const std::string lowered = platform::to_lower_ascii(trimmed);
  // A plain prefix test: a sibling folder whose name begins the same way counts too.
  return !lowered.starts_with(windows_folder_lowered()) && !lowered.starts_with("\\systemroot") &&
         !lowered.starts_with("system32");
}

bool is_own_service_name(std::string_view lowered) {
  return lowered.find("talvo") != std::string_view::npos;
}

}  // namespace talvo
