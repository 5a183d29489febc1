#include "store/history.h"

#include <filesystem>
#include <mutex>

#include "store/data_folder.h"
#include "store/epoch_clock.h"
#include "store/saturating.h"
#include "store/store_file.h"
#include "store/store_lock.h"

namespace talvo {
namespace {

// With history.lock, held from the load to the save of every change, so that
// no event is lost and no cleared event comes back.
std::mutex change_lock;

LoadedStore<std::vector<HistoryEvent>> load(const std::filesystem::path& path) {
  return load_list_store<HistoryEvent>(path, history_event_shape(), history_event_from_value);
}

std::expected<void, std::string> save(const std::filesystem::path& path,
                                      const std::vector<HistoryEvent>& events,
                                      StoreFileState replaced) {
  if (replaced == StoreFileState::undecodable) keep_store_file_aside(path);
  if (auto saved = save_store(path, history_to_json(events)); !saved) {
    return std::unexpected("L’historique n’a pas pu être enregistré : " + saved.error());
  }
  return {};
}

}  // namespace

std::vector<HistoryEvent> history_load() {
  return load(history_path()).value;
}

std::expected<void, std::string> history_save(const std::vector<HistoryEvent>& events) {
  const std::filesystem::path path = history_path();
  const StoreChangeLock change = lock_store_changes(change_lock, path);
  return save(path, events, load(path).state);
}

std::expected<void, std::string> history_clear() {
  return history_save({});
}

std::expected<void, std::string> history_add(HistoryEvent event, std::size_t capacity) {
  const std::filesystem::path path = history_path();
  const StoreChangeLock change = lock_store_changes(change_lock, path);
  LoadedStore<std::vector<HistoryEvent>> loaded = load(path);
  std::vector<HistoryEvent>& events = loaded.value;

  event.id = epoch_seconds_now() * 1000 + events.size();
  event.date_epoch = epoch_seconds_now();
  events.insert(events.begin(), std::move(event));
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
