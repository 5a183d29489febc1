#pragma once

#include <expected>
#include <string>
#include <vector>

struct YR_RULES;

namespace talvo {

// One string of the rules as bytes to look for; `nocase`: ASCII letters match
// in either case, as libyara compares them.
struct RuleLiteral {
  std::string bytes;
  bool nocase = false;

  bool operator==(const RuleLiteral&) const = default;
};

// Literals of which data must hold one for any rule to match it: for each
// rule, strings its condition cannot do without (of `$a and $b`, the longer
// side; of `2 of ($a, $b, $c)`, the two longest), read from the compiled
// rules' own strings and condition code. Fails with the reason when a string
// is no plain text literal (hex, regular expression, wide, xor, base64,
// fullword) or when a condition might hold with no string found: only `$x`,
// `any of`, `all of`, `N of` with N ≥ 1, `and` and `or` are read.
std::expected<std::vector<RuleLiteral>, std::string> literals_every_match_needs(
    const YR_RULES& rules);

}  // namespace talvo
