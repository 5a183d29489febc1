#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scan_records.h"

struct YR_RULE;

namespace talvo {

// The rules that matched one file, in the order the scanner reported them
// (for the built-in rules, their order in the text).
struct MatchedRules {
  std::span<const YR_RULE* const> rules;
  std::size_t next = 0;
};

// The next rule as a Detection, or none at the end.
std::optional<Detection> next_detection(MatchedRules& matches);

// Every matching rule as a Detection; empty when the file is clean.
std::vector<Detection> collect_detections(MatchedRules matches);

// The same, for a match in a member of the file: the description and the
// member field name it.
std::vector<Detection> collect_member_detections(MatchedRules matches, std::string_view member);

// The threat a detection stands for: its family, else its rule, followed by
// the member it was found in.
std::string threat_name(const Detection& detection);

}  // namespace talvo
