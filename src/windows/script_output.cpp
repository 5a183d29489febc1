/*
 * Small parsers for script output: line and field splitting into views of the caller's text, and
 * strict unsigned decimal parsing. The views stay valid only while that text lives.
 */
#include "windows/script_output.h"

#include <charconv>
#include <limits>

namespace talvo::windows {

std::vector<std::string_view> output_lines(std::string_view output) {
  std::vector<std::string_view> lines;
  for (;;) {
    const std::size_t end = output.find('\n');
    // The last piece is always pushed, even when empty: "a\nb\n" gives "a", "b" and "".
    if (end == std::string_view::npos) {
      lines.push_back(output);
      return lines;
    }
    std::string_view line = output.substr(0, end);
    // Only a carriage return right before the line feed is dropped; one elsewhere stays.
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    output.remove_prefix(end + 1);
  }
}

std::vector<std::string_view> split_at(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> pieces;
  for (std::size_t at = text.find(separator); at != std::string_view::npos;
       at = text.find(separator)) {
    pieces.push_back(text.substr(0, at));
    text.remove_prefix(at + separator.size());
  }
  // The tail after the last separator is kept: "a||b" gives "a" and "b", and "" gives one empty
  // piece.
  pieces.push_back(text);
  return pieces;
}

std::optional<std::uint64_t> parse_decimal_u64(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  // Every character must be a digit, so "12 " or "1-2" fail here instead of parsing in part.
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars reports out of range past 2^64-1, for example "18446744073709551616".
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::uint32_t> parse_decimal_u32(std::string_view text) {
  const std::optional<std::uint64_t> value = parse_decimal_u64(text);
  // "4294967296" parses as a 64-bit value but is refused here.
  if (!value || *value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

}  // namespace talvo::windows
