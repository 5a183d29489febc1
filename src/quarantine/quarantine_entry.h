#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "store/json_form.h"

namespace talvo {

// One quarantined file; fields in their JSON order.
struct QuarantineEntry {
  std::string id;             // 16 lower-case hexadecimal digits
  std::string file_name;      // final component of original_path
  std::string original_path;  // where the file came from, as shown (valid UTF-8)
  std::string threat;
  std::string level;  // "Critique", "Moyen" or "Faible"
  std::uint64_t size_bytes = 0;
  std::uint64_t date_epoch = 0;
  std::string stored;  // the blob's file name: id + ".qbin"
  // The real bytes of the original path when they are not valid UTF-8 (the
  // texts above then show U+FFFD in their place); empty otherwise. Only the
  // index keeps it, as "original_path_bytes" in hexadecimal; answers leave it out.
  std::string original_path_bytes;
  // The file's permission bits (0 to 0777) when it was taken; entries written
  // before they were kept have none. Only the index keeps it, as "original_mode".
  std::optional<std::uint32_t> original_mode;

  bool operator==(const QuarantineEntry&) const = default;
};

// The eight fields, as answers show them.
Json quarantine_entry_to_json(const QuarantineEntry& entry);

// The stored form: the eight fields, then the real path bytes when there are
// any, then the mode when it is known.
Json quarantine_entry_to_stored_json(const QuarantineEntry& entry);

// Reads either form, or an array of the eight field values in order.
std::expected<QuarantineEntry, std::string> quarantine_entry_from_json(const Json& value);

}  // namespace talvo
