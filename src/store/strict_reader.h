#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "store/json_form.h"

namespace talvo {

// Parses one JSON value by the stores' rules, stricter than the library's own:
// no byte-order mark, no NUL byte, only space, tab, LF and CR around the value,
// at most 127 levels of nesting. Objects keep a key given twice as two members
// (visible when iterating), so that record decoders can refuse a repeated field
// name.
std::expected<Json, std::string> parse_strict_json(std::string_view text);

// The whole file as text; nothing when it is missing, unreadable or not UTF-8.
std::optional<std::string> read_store_text(const std::filesystem::path& path);

// Reads a store file and decodes it; any failure gives `empty`, silently.
template <typename Record, typename Decoder>
Record read_store(const std::filesystem::path& path, Decoder decode, Record empty) {
  const std::optional<std::string> text = read_store_text(path);
  if (!text) return empty;
  const std::expected<Json, std::string> value = parse_strict_json(*text);
  if (!value) return empty;
  std::expected<Record, std::string> record = decode(*value);
  if (!record) return empty;
  return std::move(*record);
}

}  // namespace talvo
