#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "quarantine/quarantine_entry.h"
#include "store/json_form.h"
#include "store/store_file.h"

namespace talvo {

// "index.json" in the quarantine folder: the entries, newest first.
std::filesystem::path quarantine_index_path();

// The entries; empty when the index is missing or cannot be read.
std::vector<QuarantineEntry> quarantine_load_index();

// Replaces the index in one change under the change lock; the system error
// text when it could not be saved.
std::expected<void, std::string> quarantine_save_index(const std::vector<QuarantineEntry>& entries);

Json quarantine_index_to_json(const std::vector<QuarantineEntry>& entries);

// One load-change-save cycle of the store, run under lock_quarantine_changes.
// The load first settles the blobs that a change stopped half-way left set
// aside (recover_set_aside_blobs). An index file that does not decode is kept
// aside by the first save of the cycle, never overwritten.
struct LoadedIndex {
  std::vector<QuarantineEntry> entries;
  bool keep_file_aside = false;
};

LoadedIndex load_index_for_change();
// A failure whose `replaced` is set left the new index in place, but not for
// good: a crash may bring the former one back.
std::expected<void, StoreSaveFailure> save_changed_index(LoadedIndex& index);

}  // namespace talvo
