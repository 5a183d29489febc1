#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "quarantine/quarantine_entry.h"
#include "store/json_form.h"

namespace talvo {

// The answer of get_quarantine; fields in their JSON order.
struct QuarantineList {
  std::vector<QuarantineEntry> entries;  // newest first
  std::uint64_t count = 0;
  std::uint64_t used_bytes = 0;  // file sizes, without the blobs' own bytes

  bool operator==(const QuarantineList&) const = default;
};

QuarantineList quarantine_list_from(std::vector<QuarantineEntry> entries);

// Reads the index once.
QuarantineList quarantine_list();

// The same for the page, which must learn that the quarantine folder was
// refused rather than see it empty.
std::expected<QuarantineList, std::string> quarantine_list_or_refusal();

Json quarantine_list_to_json(const QuarantineList& list);

}  // namespace talvo
