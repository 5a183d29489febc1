/*
 * Decides from a changed file's metadata and final name alone whether it goes on to a scan.
 */
#include "realtime/scannable_change.h"

#include <array>
#include <string>

#include "platform/base/unicode.h"

namespace talvo {
namespace {

constexpr std::array kTemporaryEndings = {
    std::string_view(".tmp"),        std::string_view(".temp"),    std::string_view(".crdownload"),
    std::string_view(".part"),       std::string_view(".partial"), std::string_view(".download"),
    std::string_view(".opdownload"), std::string_view(".!ut"),     std::string_view(".bc!"),
    std::string_view(".ds_store"),
};

}  // namespace

bool is_scannable_name(std::string_view name) {
  // A name that cannot be lowered (empty or not UTF-8) is scanned rather than passed over.
  if (name.empty() || !platform::is_valid_utf8(name)) return true;
  const std::string lower = platform::to_lower_unicode(name);
  if (lower.size() < 2) return true;
  if (lower.starts_with("~$") || lower.starts_with(".~")) return false;
  // Every listed ending is at least four bytes, so a shorter name is kept. For example
  // "report.part" is passed over, while "a.b" is scanned.
  if (lower.size() < 4) return true;
  for (const std::string_view ending : kTemporaryEndings) {
    if (lower.ends_with(ending)) return false;
  }
  return true;
}

bool is_scannable_change(const platform::FileTimes& file, std::string_view name) {
  return file.regular && file.size > 0 && is_scannable_name(name);
}

}  // namespace talvo
