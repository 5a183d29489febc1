#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/json_form.h"
#include "store/store_reader.h"

namespace talvo {

// One entry of the event log; fields in their JSON order.
struct HistoryEvent {
  std::uint64_t id = 0;  // seconds × 1000 + events held before the insert
  std::string etype;     // "Analyses", "Menaces", "Actions" or "Protection"
  std::string title;
  std::string detail;
  std::string status;
  std::uint64_t date_epoch = 0;
  std::optional<std::uint64_t> files = std::nullopt;
  std::optional<std::uint64_t> threats = std::nullopt;
  std::optional<std::uint64_t> duration_ms = std::nullopt;
  std::optional<std::uint64_t> bytes = std::nullopt;

  bool operator==(const HistoryEvent&) const = default;
};

// The answer of get_history.
struct HistorySummary {
  std::vector<HistoryEvent> events;  // newest first
  std::uint64_t scans = 0;           // events of kind "Analyses"
  std::uint64_t threats = 0;
  std::uint64_t bytes_scanned = 0;
  std::uint64_t total_ms = 0;
};

inline constexpr std::size_t kHistoryCapacity = 500;

Json history_event_to_json(const HistoryEvent& event);
std::expected<HistoryEvent, std::string> history_event_from_value(const Json& value);
// The fields an event of history.json can hold, for the store reader.
RecordShape history_event_shape();
Json history_to_json(const std::vector<HistoryEvent>& events);
std::expected<std::vector<HistoryEvent>, std::string> history_from_value(const Json& value);
Json history_summary_to_json(const HistorySummary& summary);

// Newest first, the 500 newest at most: a longer file is read no further.
// Empty when history.json is missing or what is read of it cannot be.
std::vector<HistoryEvent> history_load();

// Replaces the whole history. Every change below is serialised with the
// others, from its load to its save, and fails with "L’historique n’a pas pu
// être enregistré : " and the reason when the file could not be saved.
std::expected<void, std::string> history_save(const std::vector<HistoryEvent>& events);
std::expected<void, std::string> history_clear();

// Stamps `id` and `date_epoch`, puts the event first and keeps the newest
// `capacity` (500 in the program).
std::expected<void, std::string> history_add(HistoryEvent event,
                                             std::size_t capacity = kHistoryCapacity);
// The events in their order in one change and one save, each stamped and put
// first as history_add would have done one after the other.
std::expected<void, std::string> history_add_all(std::vector<HistoryEvent> events,
                                                 std::size_t capacity = kHistoryCapacity);

// The events that history_log_action, history_log_threat and
// history_log_unhandled_threat add.
HistoryEvent action_event(std::string_view title, std::string_view detail);
HistoryEvent threat_event(std::string_view threat, std::string_view path);
HistoryEvent unhandled_threat_event(std::string_view threat, std::string_view path,
                                    std::string_view reason);

std::expected<void, std::string> history_log_action(std::string_view title,
                                                    std::string_view detail);
std::expected<void, std::string> history_log_threat(std::string_view threat, std::string_view path);
// A threat that stays where it was found, with the reason: logged as found,
// never as blocked.
std::expected<void, std::string> history_log_unhandled_threat(std::string_view threat,
                                                              std::string_view path,
                                                              std::string_view reason);
std::expected<void, std::string> history_log_scan(std::uint64_t files, std::uint64_t threats,
                                                  std::uint64_t duration_ms, std::uint64_t bytes);

HistorySummary history_summary();

}  // namespace talvo
