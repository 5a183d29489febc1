#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "fuzz_target.h"
#include "platform/base/unicode.h"
#include "store/json_form.h"
#include "store/strict_reader.h"

namespace talvo::fuzz {

// A failure to decode carries a message the page could be shown.
template <typename Record>
void check_refusal(const std::expected<Record, std::string>& decoded) {
  if (!decoded) {
    FUZZ_CHECK(!decoded.error().empty());
    FUZZ_CHECK(platform::is_valid_utf8(decoded.error()));
  }
}

// A store file read as a load reads it: whatever decodes is saved in the
// stored form, and that form loads back as the same record.
template <typename Decode, typename Encode>
void check_store_text(std::string_view text, Decode decode, Encode encode) {
  const std::expected<Json, std::string> value = parse_strict_json(text);
  if (!value) return;
  const auto record = decode(*value);
  check_refusal(record);
  if (!record) return;
  const std::string stored = to_pretty_json(encode(*record));
  FUZZ_CHECK(platform::is_valid_utf8(stored));
  const std::expected<Json, std::string> reread = parse_strict_json(stored);
  FUZZ_CHECK(reread.has_value());
  const auto again = decode(*reread);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(*again == *record);
}

// A worker's result text: what decodes is written by the worker's own
// encoder as text that decodes to the same record. Text that is no JSON at
// all is refused with the reader's description, which no one is shown.
template <typename Decode, typename Encode>
void check_result_text(std::string_view text, Decode decode, Encode encode) {
  const auto record = decode(text);
  if (!record) {
    if (parse_strict_json(text)) check_refusal(record);
    return;
  }
  const std::string written = encode(*record);
  const auto again = decode(written);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(*again == *record);
}

}  // namespace talvo::fuzz
