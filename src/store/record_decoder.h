#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/json_form.h"

namespace talvo {

// Decoding of stored and received records. The error texts are the ones the
// page is shown inside its invalid-argument message ("invalid type: string
// \"x\", expected a boolean" and the like), so their wording is fixed.

using DecodeResult = std::expected<void, std::string>;
using FieldRead = std::function<DecodeResult(const Json&)>;

struct FieldSpec {
  std::string_view name;
  FieldRead read;
  bool optional = false;     // absence reads like null
  bool has_default = false;  // absence keeps the value the record was filled with
};

enum class MissingFields {
  fail,           // a missing required field fails the record
  keep_defaults,  // the record was filled with its defaults beforehand
};

// Decodes an object (keys in any order, unknown keys skipped, a field name given
// twice refused) or an array of the field values in field order; an array may
// leave off only trailing fields that have a default.
DecodeResult decode_record(const Json& value, std::string_view record_name,
                           std::span<const FieldSpec> fields, MissingFields missing);

// How a value that does not fit is named: "null", "boolean `true`", "integer
// `-1`", "floating point `2.5`", "string \"x\"", "sequence", "map".
std::string describe_unexpected(const Json& value);
std::string invalid_type(const Json& value, std::string_view expected);

// A text between double quotes with quotes, backslashes and control characters
// escaped, as failure messages quote outside text.
std::string debug_quoted(std::string_view text);

std::expected<bool, std::string> read_bool(const Json& value);
std::expected<std::string, std::string> read_text(const Json& value);
std::expected<std::uint64_t, std::string> read_u64(const Json& value);
std::expected<std::uint32_t, std::string> read_u32(const Json& value);
std::expected<std::int64_t, std::string> read_i64(const Json& value);
std::expected<std::optional<std::uint64_t>, std::string> read_optional_u64(const Json& value);
std::expected<std::optional<std::uint32_t>, std::string> read_optional_u32(const Json& value);
std::expected<std::optional<std::string>, std::string> read_optional_text(const Json& value);
std::expected<std::vector<std::string>, std::string> read_text_list(const Json& value);

// An array whose every element decodes; the first failing element fails the list.
template <typename T, typename Decode>
std::expected<std::vector<T>, std::string> read_list(const Json& value, Decode decode) {
  if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence"));
  std::vector<T> items;
  items.reserve(value.size());
  for (const Json& element : value) {
    std::expected<T, std::string> item = decode(element);
    if (!item) return std::unexpected(std::move(item.error()));
    items.push_back(std::move(*item));
  }
  return items;
}

// Field readers that store the decoded value into a record's member.
template <typename T, typename Read>
FieldRead store_into(T& target, Read read) {
  return [&target, read](const Json& value) -> DecodeResult {
    auto decoded = read(value);
    if (!decoded) return std::unexpected(std::move(decoded.error()));
    target = std::move(*decoded);
    return {};
  };
}

inline FieldRead into(bool& target) {
  return store_into(target, read_bool);
}
inline FieldRead into(std::string& target) {
  return store_into(target, read_text);
}
inline FieldRead into(std::uint64_t& target) {
  return store_into(target, read_u64);
}
inline FieldRead into(std::uint32_t& target) {
  return store_into(target, read_u32);
}
inline FieldRead into(std::int64_t& target) {
  return store_into(target, read_i64);
}
inline FieldRead into(std::optional<std::uint64_t>& target) {
  return store_into(target, read_optional_u64);
}
inline FieldRead into(std::optional<std::uint32_t>& target) {
  return store_into(target, read_optional_u32);
}
inline FieldRead into(std::optional<std::string>& target) {
  return store_into(target, read_optional_text);
}
inline FieldRead into(std::vector<std::string>& target) {
  return store_into(target, read_text_list);
}

}  // namespace talvo
