/*
 * Builds the quarantine listing: the index entries, their count and their summed sizes, plus its
 * answer JSON, which leaves out the stored-only fields.
 */
#include "quarantine/quarantine_list.h"

#include "quarantine/quarantine_index.h"
#include "store/data_folder.h"
#include "store/saturating.h"

namespace talvo {

QuarantineList quarantine_list_from(std::vector<QuarantineEntry> entries) {
  QuarantineList list;
  list.count = entries.size();
  for (const QuarantineEntry& entry : entries) {
    list.used_bytes = saturating_add(list.used_bytes, entry.size_bytes);
  }
  list.entries = std::move(entries);
  return list;
}

QuarantineList quarantine_list() {
  return quarantine_list_from(quarantine_load_index());
}

std::expected<QuarantineList, std::string> quarantine_list_or_refusal() {
  // The refusal is checked first, because an index that cannot be read loads as empty and would
  // otherwise look like an empty quarantine.
  if (std::optional<std::string> refused = refused_store_path(quarantine_index_path())) {
    return std::unexpected(std::move(*refused));
  }
  return quarantine_list();
}

Json quarantine_list_to_json(const QuarantineList& list) {
  Json entries = Json::array();
  for (const QuarantineEntry& entry : list.entries) {
    // Uses the answer form, so the path bytes and the mode stay inside the index.
    entries.push_back(quarantine_entry_to_json(entry));
  }
  return Json{
      {"entries", std::move(entries)}, {"count", list.count}, {"used_bytes", list.used_bytes}};
}

}  // namespace talvo
