#include "quarantine/quarantine_index.h"

#include <algorithm>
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

// One entry's pretty form as it stands in the index's list: each line
// indented one step more.
std::string listed_entry_text(const QuarantineEntry& entry) {
  const std::string alone = to_pretty_json(quarantine_entry_to_stored_json(entry));
  std::string listed = "  ";
  for (const char c : alone) {
    listed += c;
    if (c == '\n') listed += "  ";
  }
  return listed;
}

// The index's text when the entries are new ones put before those this
// process last saved, unchanged: only the new ones are written out, so that
// the cost of an add does not grow with the whole index. The bytes are those
// of the whole list written out.
std::optional<std::string> text_with_new_entries_first(
    const SavedIndex& saved, const std::filesystem::path& path,
    const std::vector<QuarantineEntry>& entries) {
  if (saved.path != path || saved.entries.empty() || entries.size() <= saved.entries.size() ||
      !saved.text.starts_with("[\n")) {
    return std::nullopt;
  }
  const auto kept =
      entries.begin() + static_cast<std::ptrdiff_t>(entries.size() - saved.entries.size());
  if (!std::equal(kept, entries.end(), saved.entries.begin())) return std::nullopt;
  std::string text = "[\n";
  for (auto entry = entries.begin(); entry != kept; ++entry) {
    text += listed_entry_text(*entry);
    text += ",\n";
  }
  text.append(saved.text, 2);
  return text;
}

std::expected<void, StoreSaveFailure> save_index_text(const std::filesystem::path& path,
                                                      const std::vector<QuarantineEntry>& entries) {
  SavedIndex& saved = last_saved();
  const std::lock_guard lock(saved.mutex);
  std::optional<std::string> prepended = text_with_new_entries_first(saved, path, entries);
  saved.path.clear();
  saved.text.clear();
  std::string text =
      prepended ? std::move(*prepended) : to_pretty_json(quarantine_index_to_json(entries));
  if (auto written = write_store_text(path, text); !written) return written;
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

std::expected<void, StoreSaveFailure> save_changed_index(LoadedIndex& index) {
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
  if (auto saved = save_changed_index(index); !saved) {
    return std::unexpected(std::move(saved.error().text));
  }
  return {};
}

}  // namespace talvo
