/*
 * Builds the JSON form of scan summaries and tallies what a scan left unread. A Detection's
 * `member` and a FileResult's `found` are not written out. The unread counts are summed across
 * engine calls by add_unread and read back by unread_count.
 */
#include "engine/scan_records.h"

namespace talvo {

namespace {

// Each folder name becomes one key holding its count.
Json skipped_folders_to_json(const std::map<std::string, std::uint64_t>& folders) {
  Json value = Json::object();
  for (const auto& [name, count] : folders) value[name] = count;
  return value;
}

Json detection_to_json(const Detection& detection) {
  return Json{{"rule", detection.rule},
              {"family", detection.family},
              {"severity", detection.severity},
              {"description", detection.description}};
}

Json file_result_to_json(const FileResult& result) {
  Json detections = Json::array();
  for (const Detection& detection : result.detections) {
    detections.push_back(detection_to_json(detection));
  }
  // Keys go out in this order; `detections` keeps the scanner's order.
  return Json{{"path", result.path},
              {"infected", result.infected},
              {"detections", detections},
              {"quarantined", result.quarantined},
              {"left_in_place", result.left_in_place}};
}

}  // namespace

Json scan_summary_to_json(const ScanSummary& summary) {
  Json results = Json::array();
  for (const FileResult& result : summary.results) results.push_back(file_result_to_json(result));
  // An absent error is written as null, not as an empty string.
  return Json{{"files_scanned", summary.files_scanned},
              {"threats_found", summary.threats_found},
              {"bytes_scanned", summary.bytes_scanned},
              {"duration_ms", summary.duration_ms},
              {"results", results},
              {"error", summary.error ? Json(*summary.error) : Json(nullptr)},
              {"skipped_folders", skipped_folders_to_json(summary.skipped_folders)},
              {"files_over_cap", summary.files_over_cap},
              {"unreadable_files", summary.unreadable_files},
              {"unscanned_reason", summary.unscanned_reason},
              {"unscanned_members", summary.unscanned_members}};
}

// Example: skipped folders {"proc": 2, "sys": 1}, 3 over the cap, 1 unreadable and 4 members give
// 3 + 3 + 1 + 4 = 11.
std::uint64_t unread_count(const ScanSummary& summary) {
  std::uint64_t folders = 0;
  for (const auto& [name, count] : summary.skipped_folders) folders += count;
  return folders + summary.files_over_cap + summary.unreadable_files + summary.unscanned_members;
}

// Folder counts add up per name. The reason kept is the first non-empty one, in the order the
// parts are added.
void add_unread(ScanSummary& total, const ScanSummary& part) {
  for (const auto& [name, count] : part.skipped_folders) total.skipped_folders[name] += count;
  total.files_over_cap += part.files_over_cap;
  total.unreadable_files += part.unreadable_files;
  total.unscanned_members += part.unscanned_members;
  if (total.unscanned_reason.empty()) total.unscanned_reason = part.unscanned_reason;
}

}  // namespace talvo
