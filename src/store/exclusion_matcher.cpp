/*
 * Builds and queries the two exclusion sets. The constructor normalizes each exclusion once and
 * files it by whether it ends with a slash. excludes lowers only the asked path, then tests the
 * whole path and each prefix cut at a slash against both sets. Lowering keeps bytes that are not
 * UTF-8 as they are, so a name with such bytes matches only an exclusion holding the same bytes.
 */
#include "store/exclusion_matcher.h"

#include <algorithm>

#include "platform/base/unicode.h"
#include "store/settings.h"

namespace talvo {
namespace {

bool is_ascii(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Bytes a UTF-8 sequence starting with this byte would take.
std::size_t sequence_length(unsigned char lead) {
  // Only the lead byte is looked at: 0xF0 and up claims 4 bytes. A stray continuation byte (0x80
  // to 0xBF) claims 1, and that single byte then fails the validity test in lowered_bytes.
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// Lower case of the valid UTF-8 runs; bytes that are not UTF-8 stay as they are.
std::string lowered_bytes(std::string_view bytes) {
  if (is_ascii(bytes)) return platform::to_lower_ascii(bytes);
  if (platform::is_valid_utf8(bytes)) return platform::to_lower_unicode(bytes);
  std::string out;
  std::size_t run = 0;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t length = sequence_length(static_cast<unsigned char>(bytes[at]));
    // A valid sequence only extends the current run. An invalid byte ends the run: the run is
    // lowered, the byte is copied raw, and a new run starts after it. Example: "AB\xFFC" gives
    // "ab", then \xFF unchanged, then "c".
    if (at + length <= bytes.size() && platform::is_valid_utf8(bytes.substr(at, length))) {
      at += length;
      continue;
    }
    out += platform::to_lower_unicode(bytes.substr(run, at - run));
    out += bytes[at];
    run = ++at;
  }
  out += platform::to_lower_unicode(bytes.substr(run));
  return out;
}

}  // namespace

ExclusionMatcher::ExclusionMatcher(const std::vector<std::string>& exclusions) {
  auto sets = std::make_shared<Sets>();
  sets->whole.reserve(exclusions.size());
  for (const std::string& exclusion : exclusions) {
    std::string lowered = normalize_path(exclusion);
    // An empty exclusion names no path; as a prefix it would cover every one.
    if (lowered.empty()) continue;
    (lowered.ends_with('/') ? sets->slashed : sets->whole).insert(std::move(lowered));
  }
  // sets_ stays null when every exclusion normalized to empty, so empty() is true and excludes
  // answers false at once.
  if (!sets->whole.empty() || !sets->slashed.empty()) sets_ = std::move(sets);
}

bool ExclusionMatcher::excludes(std::string_view path) const {
  if (empty()) return false;
  const TextSet& whole = sets_->whole;
  const TextSet& slashed = sets_->slashed;
  const std::string target = lowered_bytes(path);
  const std::string_view view = target;
  // Example: with "/home/u/tmp" in whole, "/home/u/tmp/a" matches at its last slash through the
  // prefix "/home/u/tmp". "/home/u/tmpx" never matches, because prefixes are cut only at slashes.
  if (whole.contains(view) || slashed.contains(view)) return true;
  for (std::size_t slash = view.find('/'); slash != std::string_view::npos;
       slash = view.find('/', slash + 1)) {
    if (whole.contains(view.substr(0, slash)) || slashed.contains(view.substr(0, slash + 1))) {
      return true;
    }
  }
  return false;
}

}  // namespace talvo
