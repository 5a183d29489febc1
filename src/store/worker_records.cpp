/*
 * Converts worker reports, protect items, a backend update and service rows between JSON text and
 * their structs. Reading goes from text to parse_strict_json and then to a per-type decoder. That
 * decoder's FieldSpec table pairs each JSON key with a member of a default-built record, and
 * decode_record fills those members. decoded then returns that record or decode_record's error.
 * Lists go through read_list with the same per-element decoder. Writing builds one Json object per
 * record and renders it with to_compact_json.
 */
#include "store/worker_records.h"

#include "platform/base/unicode.h"
#include "store/record_decoder.h"
#include "store/strict_reader.h"

namespace talvo {
namespace {

// Returns the record decode_record has already filled, or passes its error on. Call it only after
// decode_record has returned, since the record is moved in as the argument.
template <typename Record>
std::expected<Record, std::string> decoded(Record record, DecodeResult result) {
  if (!result) return std::unexpected(std::move(result.error()));
  return record;
}

std::expected<ActionReport, std::string> action_report_from_value(const Json& value) {
  ActionReport report;
  // Each entry ties a JSON key to a member of `report`. decode_record writes into those members,
  // so `report` must stay alive and unmoved until it returns.
  const FieldSpec fields[] = {
      {"ok", into(report.ok)},
      {"message", into(report.message)},
  };
  DecodeResult result = decode_record(value, "ActionReport", fields, MissingFields::fail);
  return decoded(std::move(report), std::move(result));
}

std::expected<ProtectItem, std::string> protect_item_from_value(const Json& value) {
  ProtectItem item;
  // The key `protected` fills protected_state. These are the same seven keys that
  // protect_item_to_value writes, so a written item reads back; a key added to one table needs
  // adding to the other.
  const FieldSpec fields[] = {
      {"mount", into(item.mount)},     {"name", into(item.name), false, true},
      {"ok", into(item.ok)},           {"protected", into(item.protected_state)},
      {"pending", into(item.pending)}, {"whole_disk", into(item.whole_disk), false, true},
      {"message", into(item.message)},
  };
  DecodeResult result = decode_record(value, "ProtectItem", fields, MissingFields::fail);
  return decoded(std::move(item), std::move(result));
}

std::expected<CleanReport, std::string> clean_report_from_value(const Json& value) {
  CleanReport report;
  // These are the same seventeen keys that clean_report_to_value writes. The two tables must
  // change together for a written report to read back.
  const FieldSpec fields[] = {
      {"files_deleted", into(report.files_deleted)},
      {"dirs_deleted", into(report.dirs_deleted)},
      {"bytes_freed", into(report.bytes_freed)},
      {"locked", into(report.locked)},
      {"scheduled_reboot", into(report.scheduled_reboot)},
      {"elevated", into(report.elevated)},
      {"folders", into(report.folders)},
      {"locked_open", into(report.locked_open), false, true},
      {"locked_recent", into(report.locked_recent), false, true},
      {"locked_other_user", into(report.locked_other_user), false, true},
      {"locked_unknown", into(report.locked_unknown), false, true},
      {"locked_folders", into(report.locked_folders), false, true},
      {"locked_refused", into(report.locked_refused), false, true},
      {"locked_unreadable_folders", into(report.locked_unreadable_folders), false, true},
      {"unreadable_programs", into(report.unreadable_programs), false, true},
      {"elevation_failure", into(report.elevation_failure), false, true},
      {"user_folders_refusal", into(report.user_folders_refusal), false, true},
  };
  DecodeResult result = decode_record(value, "CleanReport", fields, MissingFields::fail);
  return decoded(std::move(report), std::move(result));
}

std::expected<BackendUpdate, std::string> backend_update_from_value(const Json& value) {
  BackendUpdate update;
  // In this file this record is only read, from the body handed to backend_update_from_bytes.
  const FieldSpec fields[] = {
      {"latest_version", into(update.latest_version)},
      {"current_is_outdated", into(update.current_is_outdated)},
      {"release_notes", into(update.release_notes), false, true},
      {"mandatory", into(update.mandatory), false, true},
  };
  DecodeResult result = decode_record(value, "BackendUpdate", fields, MissingFields::fail);
  return decoded(std::move(update), std::move(result));
}

std::expected<Raw, std::string> raw_from_value(const Json& value) {
  Raw row;
  // Keys here are capitalized, unlike the snake-case keys of the other records in this file.
  const FieldSpec fields[] = {
      {"Name", into(row.name)},
      {"DisplayName", into(row.display_name), true},
      {"State", into(row.state), true},
      {"StartMode", into(row.start_mode), true},
      {"ProcessId", into(row.process_id), true},
      {"PathName", into(row.path_name), true},
      {"Description", into(row.description), true},
      {"Mem", into(row.mem), true},
  };
  DecodeResult result = decode_record(value, "Raw", fields, MissingFields::fail);
  return decoded(std::move(row), std::move(result));
}

// Parses with the stores' strict rules, then decodes. The return type is the decoder's own, so a
// parse error string becomes that expected's error. Every decoder passed here returns an expected
// with a string error, which this conversion needs.
template <typename Decode>
auto from_text(std::string_view text, Decode decode) -> decltype(decode(Json())) {
  std::expected<Json, std::string> value = parse_strict_json(text);
  if (!value) return std::unexpected(std::move(value.error()));
  return decode(*value);
}

// Used only by action_report_to_json.
Json action_report_to_value(const ActionReport& report) {
  return Json{{"ok", report.ok}, {"message", report.message}};
}

}  // namespace

Json protect_item_to_value(const ProtectItem& item) {
  return Json{{"mount", item.mount},     {"name", item.name},
              {"ok", item.ok},           {"protected", item.protected_state},
              {"pending", item.pending}, {"whole_disk", item.whole_disk},
              {"message", item.message}};
}

Json clean_report_to_value(const CleanReport& report) {
  return Json{{"files_deleted", report.files_deleted},
              {"dirs_deleted", report.dirs_deleted},
              {"bytes_freed", report.bytes_freed},
              {"locked", report.locked},
              {"scheduled_reboot", report.scheduled_reboot},
              {"elevated", report.elevated},
              {"folders", report.folders},
              {"locked_open", report.locked_open},
              {"locked_recent", report.locked_recent},
              {"locked_other_user", report.locked_other_user},
              {"locked_unknown", report.locked_unknown},
              {"locked_folders", report.locked_folders},
              {"locked_refused", report.locked_refused},
              {"locked_unreadable_folders", report.locked_unreadable_folders},
              {"unreadable_programs", report.unreadable_programs},
              {"elevation_failure", report.elevation_failure},
              {"user_folders_refusal", report.user_folders_refusal}};
}

std::string action_report_to_json(const ActionReport& report) {
  return to_compact_json(action_report_to_value(report));
}

// Each item becomes one object in a JSON array, so an empty vector gives an empty array.
std::string protect_items_to_json(const std::vector<ProtectItem>& items) {
  Json list = Json::array();
  for (const ProtectItem& item : items) list.push_back(protect_item_to_value(item));
  return to_compact_json(list);
}

std::string clean_report_to_json(const CleanReport& report) {
  return to_compact_json(clean_report_to_value(report));
}

std::expected<ActionReport, std::string> action_report_from_text(std::string_view text) {
  return from_text(text, action_report_from_value);
}

std::expected<std::vector<ProtectItem>, std::string> protect_items_from_text(
    std::string_view text) {
  // read_list applies protect_item_from_value to the elements of the parsed value.
  return from_text(text, [](const Json& value) {
    return read_list<ProtectItem>(value, protect_item_from_value);
  });
}

std::expected<CleanReport, std::string> clean_report_from_text(std::string_view text) {
  return from_text(text, clean_report_from_value);
}

// The body goes to the strict parser as given, without the trimming that raw_services_from_output
// applies.
std::expected<BackendUpdate, std::string> backend_update_from_bytes(std::string_view body) {
  return from_text(body, backend_update_from_value);
}

std::expected<std::vector<Raw>, std::string> raw_services_from_output(std::string_view output) {
  // Surrounding white space is trimmed before the strict parse, which allows only space, tab, LF
  // and CR around the value.
  return from_text(platform::trim_white_space(output),
                   [](const Json& value) { return read_list<Raw>(value, raw_from_value); });
}

}  // namespace talvo
