/*
 * Maps a rule's severity text to one of three French labels by substring tests on its Unicode
 * lower-cased form.
 */
#include "engine/severity.h"

#include <initializer_list>
#include <string>

#include "platform/base/unicode.h"

namespace talvo {
namespace {

bool contains_any(std::string_view text, std::initializer_list<std::string_view> parts) {
  for (std::string_view part : parts) {
    if (text.find(part) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

std::string_view severity_label(std::string_view severity) {
  const std::string lower = platform::to_lower_unicode(severity);
  // The high-level words are tested before the medium ones, so a text holding both, such as
  // "medium-high", reads "Critique".
  if (contains_any(lower, {"crit", "high", "haut"})) return "Critique";
  if (contains_any(lower, {"med", "moy", "warn"})) return "Moyen";
  return "Faible";
}

}  // namespace talvo
