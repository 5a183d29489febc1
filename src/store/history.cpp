#include "store/history.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "store/data_folder.h"
#include "store/epoch_clock.h"
#include "store/json_form.h"
#include "store/saturating.h"
#include "store/store_file.h"
#include "store/store_lock.h"
#include "store/strict_reader.h"

namespace talvo {
namespace {

// With history.lock, held from the load to the save of every change, so that
// no event is lost and no cleared event comes back.
std::mutex change_lock;

// What this process last saved, under change_lock: a change that finds
// exactly these bytes in the file takes the events as they are instead of
// decoding them again, which a flood of detections does hundreds of times.
struct SavedHistory {
  std::filesystem::path path;
  std::string text;
  std::vector<HistoryEvent> events;
};

SavedHistory& last_saved() {
  static auto* const saved = new SavedHistory;
  return *saved;
}

// The newest `kept` events: a history past its cap (a file written by another
// program) is read no further, and costs no more than a full one.
LoadedStore<std::vector<HistoryEvent>> load(const std::filesystem::path& path, std::size_t kept) {
  return load_list_store_head<HistoryEvent>(path, history_event_shape(), history_event_from_value,
                                            kept);
}

// The load of a change, made under change_lock.
LoadedStore<std::vector<HistoryEvent>> load_for_change(const std::filesystem::path& path,
                                                       std::size_t kept) {
  SavedHistory& saved = last_saved();
  if (saved.path == path && store_file_holds(path, saved.text)) {
    return {saved.events, StoreFileState::decoded};
  }
  return load(path, kept);
}

std::expected<void, std::string> save(const std::filesystem::path& path,
                                      const std::vector<HistoryEvent>& events,
                                      StoreFileState replaced) {
  if (replaced == StoreFileState::undecodable) keep_store_file_aside(path);
  SavedHistory& saved = last_saved();
  saved = {};
  std::string text = to_pretty_json(history_to_json(events));
  if (auto written = save_store_text(path, text); !written) {
    return std::unexpected("L’historique n’a pas pu être enregistré : " + written.error());
  }
  saved = {.path = path, .text = std::move(text), .events = events};
  return {};
}

}  // namespace

std::vector<HistoryEvent> history_load() {
  return load(history_path(), kHistoryCapacity).value;
}

std::expected<void, std::string> history_save(const std::vector<HistoryEvent>& events) {
  const std::filesystem::path path = history_path();
  const StoreChangeLock change = lock_store_changes(change_lock, path);
  return save(path, events, load_for_change(path, kHistoryCapacity).state);
}

std::expected<void, std::string> history_clear() {
  return history_save({});
}

std::expected<void, std::string> history_add(HistoryEvent event, std::size_t capacity) {
  std::vector<HistoryEvent> events;
  events.push_back(std::move(event));
  return history_add_all(std::move(events), capacity);
}

std::expected<void, std::string> history_add_all(std::vector<HistoryEvent> added,
                                                 std::size_t capacity) {
  if (added.empty()) return {};
  const std::filesystem::path path = history_path();
  const StoreChangeLock change = lock_store_changes(change_lock, path);
  LoadedStore<std::vector<HistoryEvent>> loaded = load_for_change(path, capacity);
  std::vector<HistoryEvent>& events = loaded.value;

  // Each id counts the events held before it, the batch's earlier ones and
  // the cap included, as if each had been added alone.
  const std::uint64_t now = epoch_seconds_now();
  std::uint64_t held = events.size();
  for (HistoryEvent& event : added) {
    event.id = now * 1000 + held;
    event.date_epoch = now;
    held = std::min<std::uint64_t>(held + 1, capacity);
  }
  std::ranges::reverse(added);
  events.insert(events.begin(), std::make_move_iterator(added.begin()),
                std::make_move_iterator(added.end()));
  if (events.size() > capacity) events.resize(capacity);
  return save(path, events, loaded.state);
}

HistorySummary history_summary() {
  HistorySummary summary{.events = history_load()};
  for (const HistoryEvent& event : summary.events) {
    if (event.etype == "Analyses") ++summary.scans;
    summary.threats = saturating_add(summary.threats, event.threats.value_or(0));
    summary.bytes_scanned = saturating_add(summary.bytes_scanned, event.bytes.value_or(0));
    summary.total_ms = saturating_add(summary.total_ms, event.duration_ms.value_or(0));
  }
  return summary;
}

}  // namespace talvo
