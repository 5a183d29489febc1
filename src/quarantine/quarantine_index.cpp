#include "quarantine/quarantine_index.h"

#include <mutex>
#include <optional>
#include <string>

#include "quarantine/change_lock.h"
#include "quarantine/set_aside_blobs.h"
#include "store/data_folder.h"
#include "store/record_decoder.h"
#include "store/store_file.h"
#include "store/strict_reader.h"

namespace talvo {
namespace {

std::expected<std::vector<QuarantineEntry>, std::string> index_from_json(const Json& value) {
  return read_list<QuarantineEntry>(value, quarantine_entry_from_json);
}

LoadedIndex read_index() {
  LoadedStore<std::vector<QuarantineEntry>> loaded =
      load_store(quarantine_index_path(), index_from_json, std::vector<QuarantineEntry>());
  return {std::move(loaded.value), loaded.state == StoreFileState::undecodable};
}

// What this process last saved: a change that finds exactly these bytes in
// the index takes the entries as they are instead of decoding them again,
// which a flood of detections does hundreds of times.
struct SavedIndex {
  std::mutex mutex;
  std::filesystem::path path;
  std::string text;
  std::vector<QuarantineEntry> entries;
};

SavedIndex& last_saved() {
  static auto* const saved = new SavedIndex;
  return *saved;
}

LoadedIndex read_index_for_change() {
  const std::filesystem::path path = quarantine_index_path();
  const std::expected<std::optional<std::string>, std::string> text = read_store_file(path);
  SavedIndex& saved = last_saved();
  {
    const std::lock_guard lock(saved.mutex);
    if (text && *text && saved.path == path && **text == saved.text) return {saved.entries, false};
  }
  LoadedStore<std::vector<QuarantineEntry>> loaded =
      decode_store_text(text, value_reader<std::vector<QuarantineEntry>>(index_from_json),
                        std::vector<QuarantineEntry>());
  return {std::move(loaded.value), loaded.state == StoreFileState::undecodable};
}

std::expected<void, std::string> save_index_text(const std::filesystem::path& path,
                                                 const std::vector<QuarantineEntry>& entries) {
  SavedIndex& saved = last_saved();
  const std::lock_guard lock(saved.mutex);
  saved.path.clear();
  saved.text.clear();
  std::string text = to_pretty_json(quarantine_index_to_json(entries));
  if (auto written = save_store_text(path, text); !written) return written;
  saved.path = path;
  saved.text = std::move(text);
  saved.entries = entries;
  return {};
}

}  // namespace

std::filesystem::path quarantine_index_path() {
  return quarantine_dir() / "index.json";
}

Json quarantine_index_to_json(const std::vector<QuarantineEntry>& entries) {
  Json list = Json::array();
  for (const QuarantineEntry& entry : entries) {
    list.push_back(quarantine_entry_to_stored_json(entry));
  }
  return list;
}

LoadedIndex load_index_for_change() {
  LoadedIndex index = read_index_for_change();
  // What an unreadable index names is not known: its set-aside blobs stay.
  if (!index.keep_file_aside) recover_set_aside_blobs(index.entries);
  return index;
}

std::expected<void, std::string> save_changed_index(LoadedIndex& index) {
  const std::filesystem::path path = quarantine_index_path();
  if (index.keep_file_aside) {
    keep_store_file_aside(path);
    index.keep_file_aside = false;
  }
  return save_index_text(path, index.entries);
}

std::vector<QuarantineEntry> quarantine_load_index() {
  return read_index().entries;
}

std::expected<void, std::string> quarantine_save_index(
    const std::vector<QuarantineEntry>& entries) {
  const auto lock = lock_quarantine_changes();
  if (!lock) return std::unexpected(lock.error());
  LoadedIndex index = load_index_for_change();
  index.entries = entries;
  return save_changed_index(index);
}

}  // namespace talvo
