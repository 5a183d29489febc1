#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace talvo {

// An exclusion list made ready for many questions: each exclusion is lowered
// once when the matcher is made, and a question lowers only its path. An
// exclusion covers the path it names and everything below it, by whole path
// components; letter case does not count (full Unicode lower case). The sets
// never change once made, so copies of a matcher share them.
class ExclusionMatcher {
 public:
  ExclusionMatcher() = default;
  explicit ExclusionMatcher(const std::vector<std::string>& exclusions);

  // The path is taken as the real bytes of its name: a part that is not
  // UTF-8 matches only those same bytes, never its U+FFFD display text.
  bool excludes(std::string_view path) const;
  bool empty() const { return sets_ == nullptr; }

 private:
  // Looked up with views of the path, without a copy per prefix.
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>{}(text);
    }
  };
  using TextSet = std::unordered_set<std::string, TextHash, std::equal_to<>>;

  struct Sets {
    TextSet whole;    // cover themselves and what lies below
    TextSet slashed;  // end with "/": cover what starts with them
  };
  std::shared_ptr<const Sets> sets_;  // null when no exclusion names a path
};

// The exclusions of the process-wide settings, as they stand now.
ExclusionMatcher current_exclusion_matcher();

}  // namespace talvo
