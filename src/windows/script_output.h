#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace talvo::windows {

// The output cut at each line feed, a carriage return just before one dropped.
std::vector<std::string_view> output_lines(std::string_view output);

// The text cut at every occurrence of `separator`, taken left to right.
std::vector<std::string_view> split_at(std::string_view text, std::string_view separator);

// Plain decimal digits after at most one leading "+"; none for anything else,
// an empty text, a lone sign or a value past the type's range.
std::optional<std::uint64_t> parse_decimal_u64(std::string_view text);
std::optional<std::uint32_t> parse_decimal_u32(std::string_view text);

}  // namespace talvo::windows
