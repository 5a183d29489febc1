/*
 * Converts history events to and from JSON. The writer emits the ten fields in the struct's order
 * and writes absent counters as null. The reader fills an event through decode_record, which
 * accepts an object matched by key or an array matched by position. kEventShape gives the store
 * reader the same ten names.
 */
#include "store/history.h"

#include "store/record_decoder.h"

namespace talvo {
namespace {

constexpr FieldShape kEventShape[] = {
    {"id"},         {"etype"}, {"title"},   {"detail"},      {"status"},
    {"date_epoch"}, {"files"}, {"threats"}, {"duration_ms"}, {"bytes"},
};

// An absent counter is written as null, so every key is present in the stored file.
Json counter(const std::optional<std::uint64_t>& value) {
  return value ? Json(*value) : Json(nullptr);
}

}  // namespace

Json history_event_to_json(const HistoryEvent& event) {
  return Json{
      {"id", event.id},
      {"etype", event.etype},
      {"title", event.title},
      {"detail", event.detail},
      {"status", event.status},
      {"date_epoch", event.date_epoch},
      {"files", counter(event.files)},
      {"threats", counter(event.threats)},
      {"duration_ms", counter(event.duration_ms)},
      {"bytes", counter(event.bytes)},
  };
}

std::expected<HistoryEvent, std::string> history_event_from_value(const Json& value) {
  HistoryEvent event;
  // The order matters for the array form, where the i-th element fills the i-th spec; keys of an
  // object may come in any order.
  const FieldSpec fields[] = {
      {"id", into(event.id)},
      {"etype", into(event.etype)},
      {"title", into(event.title)},
      {"detail", into(event.detail)},
      {"status", into(event.status)},
      {"date_epoch", into(event.date_epoch)},
      {"files", into(event.files), true},
      {"threats", into(event.threats), true},
      {"duration_ms", into(event.duration_ms), true},
      {"bytes", into(event.bytes), true},
  };
  // Under MissingFields::fail, an absent field that has no default and is not optional makes the
  // whole event an error. The decoder's message is passed on unchanged.
  if (DecodeResult decoded = decode_record(value, "HistoryEvent", fields, MissingFields::fail);
      !decoded) {
    return std::unexpected(std::move(decoded.error()));
  }
  return event;
}

RecordShape history_event_shape() {
  return kEventShape;
}

// Keeps the vector's order, so the file lists events newest first, as the store holds them.
Json history_to_json(const std::vector<HistoryEvent>& events) {
  Json list = Json::array();
  for (const HistoryEvent& event : events) list.push_back(history_event_to_json(event));
  return list;
}

std::expected<std::vector<HistoryEvent>, std::string> history_from_value(const Json& value) {
  return read_list<HistoryEvent>(value, history_event_from_value);
}

// Json keeps insertion order, so these keys come out in this order in the command answer.
Json history_summary_to_json(const HistorySummary& summary) {
  return Json{
      {"events", history_to_json(summary.events)},
      {"scans", summary.scans},
      {"threats", summary.threats},
      {"bytes_scanned", summary.bytes_scanned},
      {"total_ms", summary.total_ms},
  };
}

}  // namespace talvo
