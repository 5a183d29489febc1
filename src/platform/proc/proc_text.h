#pragma once

#include <charconv>
#include <optional>
#include <string_view>
#include <vector>

namespace talvo::platform {

// The one reader of the kernel's text files (/proc, sysfs; the mount table
// is libmount's): every parser splits and reads numbers through these, so a
// tab or a CR is never a surprise in one file and not in another.

// Blanks are spaces, tabs, CR and LF.
bool is_blank(char c);
std::string_view trim_blanks(std::string_view text);

// The blank-separated tokens of a text, in order; runs of blanks count as one.
std::vector<std::string_view> split_blanks(std::string_view text);

// The items of a list written with one separator ("rw,relatime", "8:17"),
// in order; empty items are kept, an empty text has one empty item.
std::vector<std::string_view> split_list(std::string_view text, char separator);

// The lines of a text without their LF or CRLF; a last line without a final
// newline counts, an empty text has none.
std::vector<std::string_view> text_lines(std::string_view text);

// The value of the first "key: value" line whose key is `key`, split at the
// first ':' and trimmed of blanks; none when no line has that key.
std::optional<std::string_view> key_value(std::string_view text, std::string_view key);

// A whole token as a decimal number (or in another base); none when any
// character of the token is not part of it, or it does not fit.
template <typename Number>
std::optional<Number> whole_number(std::string_view token, int base = 10) {
  Number value{};
  if (token.empty()) return std::nullopt;
  const char* end = token.data() + token.size();
  const auto [stop, error] = std::from_chars(token.data(), end, value, base);
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

}  // namespace talvo::platform
