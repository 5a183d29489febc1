/*
 * Converts quarantine entries to and from JSON. The answer form carries the eight shown fields,
 * and the stored form adds the real path bytes in hexadecimal and the permission mode. Reading
 * binds each field to a reader that writes straight into a local entry, then hands the list to
 * decode_record; the two stored-only keys get their own checking readers. An array value is read
 * by position against the first eight specs only.
 */
#include "quarantine/quarantine_entry.h"

#include <span>
#include <vector>

#include <fmt/format.h>

#include "platform/base/hex_text.h"
#include "store/record_decoder.h"

namespace talvo {
namespace {

constexpr std::string_view kPathBytesKey = "original_path_bytes";
constexpr std::string_view kModeKey = "original_mode";
// The mode 01777 (1023) is above this (511) and is refused, so only the nine permission bits are
// ever taken back.
constexpr std::uint32_t kMaxMode = 0777;
// The first eight specs follow the JSON order of quarantine_entry_to_json, so an array's position
// N fills the Nth field.
constexpr std::size_t kAnsweredFields = 8;

// Absent or null: the path text is the real path.
FieldRead into_path_bytes(std::string& target) {
  return [&target](const Json& value) -> DecodeResult {
    // Null leaves the target as it was, empty for a fresh entry, so original_path stays the path
    // to use.
    if (value.is_null()) return {};
    auto text = read_text(value);
    if (!text) return std::unexpected(std::move(text.error()));
    std::optional<std::string> bytes = platform::from_hex_lower(*text);
    // The stored writer omits this key when the bytes are empty, so an empty hex text such as ""
    // is refused.
    if (!bytes || bytes->empty()) {
      return std::unexpected(
          fmt::format("invalid value: {}, expected hexadecimal bytes", describe_unexpected(value)));
    }
    target = std::move(*bytes);
    return {};
  };
}

// Absent or null: the mode is not known. Only permission bits are taken back.
FieldRead into_mode(std::optional<std::uint32_t>& target) {
  return [&target](const Json& value) -> DecodeResult {
    auto mode = read_optional_u32(value);
    if (!mode) return std::unexpected(std::move(mode.error()));
    // A null mode passes this check and is stored as nullopt, meaning the mode is unknown.
    if (*mode && **mode > kMaxMode) {
      return std::unexpected(
          fmt::format("invalid value: {}, expected a file mode", describe_unexpected(value)));
    }
    target = *mode;
    return {};
  };
}

}  // namespace

Json quarantine_entry_to_json(const QuarantineEntry& entry) {
  return Json{{"id", entry.id},
              {"file_name", entry.file_name},
              {"original_path", entry.original_path},
              {"threat", entry.threat},
              {"level", entry.level},
              {"size_bytes", entry.size_bytes},
              {"date_epoch", entry.date_epoch},
              {"stored", entry.stored}};
}

Json quarantine_entry_to_stored_json(const QuarantineEntry& entry) {
  Json value = quarantine_entry_to_json(entry);
  // The key goes out only when there are bytes, which keeps the write and read paths agreeing.
  if (!entry.original_path_bytes.empty()) {
    value[std::string(kPathBytesKey)] = platform::to_hex_lower(entry.original_path_bytes);
  }
  if (entry.original_mode) value[std::string(kModeKey)] = *entry.original_mode;
  return value;
}

std::expected<QuarantineEntry, std::string> quarantine_entry_from_json(const Json& value) {
  QuarantineEntry entry;
  // The readers capture entry members by reference, so entry is only complete once decode_record
  // has run over them.
  const FieldSpec fields[] = {
      {"id", into(entry.id)},
      {"file_name", into(entry.file_name)},
      {"original_path", into(entry.original_path)},
      {"threat", into(entry.threat)},
      {"level", into(entry.level)},
      {"size_bytes", into(entry.size_bytes)},
      {"date_epoch", into(entry.date_epoch)},
      {"stored", into(entry.stored)},
      {kPathBytesKey, into_path_bytes(entry.original_path_bytes), true},
      {kModeKey, into_mode(entry.original_mode), true},
  };
  // The array form holds the eight answered fields only.
  const std::span<const FieldSpec> used =
      value.is_array() ? std::span(fields).first(kAnsweredFields) : std::span(fields);
  if (DecodeResult decoded = decode_record(value, "QuarantineEntry", used, MissingFields::fail);
      !decoded) {
    return std::unexpected(std::move(decoded.error()));
  }
  return entry;
}

}  // namespace talvo
