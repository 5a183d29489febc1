#include "drives/drive_name.h"

#include <fmt/format.h>

#include "drives/usb_drives.h"
#include "platform/base/hex_text.h"
#include "platform/base/unicode.h"

namespace talvo {
namespace {

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

std::string_view without_trailing_separators(std::string_view text) {
  while (!text.empty() && is_separator(text.back())) text.remove_suffix(1);
  return text;
}

bool is_ascii_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The mount text without its trailing separators, as messages show it.
std::string short_mount(std::string_view mount) {
  const std::string_view shortened = without_trailing_separators(mount);
  // The root keeps its one separator, so it still names a folder.
  if (shortened.empty() && !mount.empty() && mount.front() == '/') return "/";
  return std::string(shortened);
}

}  // namespace

std::string drive_key(std::string_view mount_point) {
  return platform::to_hex_lower(mount_point);
}

std::optional<std::string> mount_point_of_key(std::string_view text) {
  std::optional<std::string> bytes = platform::from_hex_lower(text);
  // A key always names a mount point, so it can never be read as a drive
  // letter or a path.
  if (!bytes || !bytes->starts_with('/')) return std::nullopt;
  return bytes;
}

std::string shown_drive(std::string_view text) {
  if (std::optional<std::string> mount_point = mount_point_of_key(text)) {
    return platform::replace_invalid_utf8(*mount_point);
  }
  return std::string(text);
}

std::optional<std::string> drive_letter_of(std::string_view text) {
  if (std::optional<std::string> mount_point = mount_point_of_key(text)) return mount_point;
  const std::string_view trimmed = platform::trim_white_space(text);
  std::string_view drive = without_trailing_separators(trimmed);
  if (trimmed.starts_with('/')) return drive.empty() ? std::string("/") : std::string(drive);
  if (drive.ends_with(':')) drive.remove_suffix(1);
  if (drive.size() != 1 || !is_ascii_letter(drive.front())) return std::nullopt;
  const char letter = drive.front();
  return std::string(1, letter >= 'a' ? static_cast<char>(letter - 'a' + 'A') : letter);
}

std::string usb_key_label(std::string_view mount, std::string_view name) {
  const std::string shown = short_mount(mount);
  if (platform::is_blank(name) || name == kUnnamedDrive) return fmt::format("La clé {}", shown);
  return fmt::format("La clé « {} » ({})", platform::trim_white_space(name), shown);
}

}  // namespace talvo
