/*
 * Maps each store and engine record to its JSON answer through an answer_value overload that
 * forwards to the converter its own module owns. Because the overloads are inline, every command
 * file that answers these records can include them without clashing definitions. Records local to
 * one feature, such as the dashboard answer and the settings limits, declare their overloads
 * beside their commands instead.
 */
#pragma once

#include "commands/command_answer.h"
#include "engine/engine_info.h"
#include "engine/scan_records.h"
#include "quarantine/quarantine_list.h"
#include "realtime/realtime_state.h"
#include "store/history.h"
#include "store/settings.h"
#include "system/services_listing.h"

namespace talvo {

// Answers of the records whose JSON form their own stores and engine own.
inline Json answer_value(const Settings& settings) {
  return settings_to_json(settings);
}
inline Json answer_value(const HistorySummary& summary) {
  return history_summary_to_json(summary);
}
inline Json answer_value(const QuarantineList& list) {
  return quarantine_list_to_json(list);
}
inline Json answer_value(const ScanSummary& summary) {
  return scan_summary_to_json(summary);
}
inline Json answer_value(const EngineInfo& info) {
  return engine_info_to_json(info);
}
inline Json answer_value(const ServiceInfo& info) {
  return service_info_to_value(info);
}
inline Json answer_value(const RealtimeStatus& status) {
  return realtime_status_to_json(status);
}

}  // namespace talvo
