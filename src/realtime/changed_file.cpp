/*
 * Handles each settled file from real-time watching. A file carrying a restored mark is skipped.
 * Otherwise the ransomware check runs when heuristics are on, and then the engine scans the
 * already-opened file. The scan's results feed the shared state and the detection queue.
 * take_realtime_progress turns cumulative summaries into increments through a tally that the
 * caller keeps between calls.
 */
#include "realtime/changed_file.h"

#include "engine/scan_engine.h"
#include "platform/base/unicode.h"
#include "realtime/ransomware_check.h"
#include "realtime/restored_files.h"
#include "store/settings.h"

namespace talvo {
namespace {

// The same for a whole scan at once.
void take_realtime_summary(const std::shared_ptr<RealtimeState>& state, const ScanSummary& summary,
                           std::string_view last_path, DetectionQueue& detections) {
  // A fresh tally makes every file and result of the summary count once.
  RealtimeTally nothing_yet;
  take_realtime_progress(state, summary, nothing_yet, last_path, detections);
}

}  // namespace

bool behaviour_checks_on(const Settings& settings) {
  return settings.heuristic;
}

void take_realtime_progress(const std::shared_ptr<RealtimeState>& state, const ScanSummary& so_far,
                            RealtimeTally& tally, std::string_view last_path,
                            DetectionQueue& detections) {
  {
    std::lock_guard lock(state->mutex);
    // Only the files since the last call are added. With tally.files at 10 and files_scanned at
    // 14, four are added.
    state->files_checked += so_far.files_scanned - tally.files;
    if (!last_path.empty()) state->last_event = platform::replace_invalid_utf8(last_path);
  }
  tally.files = so_far.files_scanned;
  // The loop resumes at the index the tally reached, so no earlier result is queued again.
  for (; tally.results < so_far.results.size(); ++tally.results) {
    const FileResult& result = so_far.results[tally.results];
    if (result.infected && !result.detections.empty()) detections.add(result);
  }
}

void handle_changed_file(const std::shared_ptr<RealtimeState>& state, SettledFile file,
                         ScannedFiles& scanned, DetectionQueue& detections) {
  if (take_restored_mark(file.path)) return;
  if (behaviour_checks_on(settings_get())) ransomware_check(state, file);
  scanned.note(file.times);
  const ScanSummary summary =
      scan_open_file_silent(std::move(file.file), file.found, kRealtimeReadCap);
  take_realtime_summary(state, summary, file.path, detections);
}

}  // namespace talvo
