/*
 * Reads a sysfs attribute as its first line, trimmed, reading at most 1 MiB.
 */
#include "platform/files/sysfs_attribute.h"

#include <fmt/format.h>

#include "platform/base/unicode.h"
#include "platform/files/file_read.h"
#include "platform/proc/proc_text.h"

namespace talvo::platform {
namespace {

// Far above the page that sysfs gives an attribute on any machine.
constexpr std::size_t kSysfsAttributeCap = 1u << 20;

}  // namespace

std::expected<std::optional<std::string>, std::string> read_sysfs_attribute(
    const std::filesystem::path& file) {
  const std::expected<std::optional<std::string>, ReadFailure> text =
      read_file_if_present(file, {.cap = kSysfsAttributeCap});
  if (!text) {
    // The message is the path, invalid UTF-8 replaced, then " : " and the reason.
    return std::unexpected(
        fmt::format("{} : {}", replace_invalid_utf8(file.native()), text.error().text));
  }
  if (!*text) return std::nullopt;
  const std::vector<std::string_view> lines = text_lines(**text);
  // An empty file has no lines and gives an empty string, not none.
  return lines.empty() ? std::string() : std::string(trim_blanks(lines.front()));
}

}  // namespace talvo::platform
