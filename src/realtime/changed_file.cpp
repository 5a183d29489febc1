#include "realtime/changed_file.h"

#include <fmt/format.h>

#include "engine/detections.h"
#include "engine/package_files.h"
#include "engine/scan_engine.h"
#include "engine/severity.h"
#include "logs/startup_log.h"
#include "notices/notice_sink.h"
#include "platform/base/unicode.h"
#include "quarantine/quarantine_store.h"
#include "realtime/ransomware_check.h"
#include "realtime/restored_files.h"
#include "store/history.h"
#include "store/settings.h"
#include "store/stats.h"

namespace talvo {
namespace {

void quarantine_result(const std::shared_ptr<RealtimeState>& state, const FileResult& result) {
  const Detection& first = result.detections.front();
  const std::string level(severity_label(first.severity));
  const std::string threat = threat_name(first);
  // An installed package's unchanged file stays: moving it would break the
  // system. It counts as found, not blocked.
  if (std::optional<std::string> kept = package_file_left_in_place(result.found)) {
    log_if_failed(history_log_unhandled_threat(threat, result.path, *kept));
    log_if_failed(stats_record_threats(0, 1));
    return;
  }
  // Taken only while it is still the file that was read, reached again below
  // its watched folder without following a link.
  if (auto added = quarantine_add_found(result.found, threat, level); !added) {
    log_startup("temps réel : " + added.error());
    return;
  }
  log_if_failed(history_log_threat(threat, result.path));
  log_if_failed(stats_record_threats(1, 0));
  {
    std::lock_guard lock(state->mutex);
    ++state->threats_caught;
  }
  offer_notice(blocked_threat_notice(
      "⚠️ Menace bloquée", fmt::format("{} : {} mis en quarantaine.", threat, result.path)));
}

// The same for a whole scan at once.
void take_realtime_summary(const std::shared_ptr<RealtimeState>& state, const ScanSummary& summary,
                           std::string_view last_path) {
  RealtimeTally nothing_yet;
  take_realtime_progress(state, summary, nothing_yet, last_path);
}

}  // namespace

bool behaviour_checks_on(const Settings& settings) {
  return settings.heuristic;
}

void take_realtime_progress(const std::shared_ptr<RealtimeState>& state, const ScanSummary& so_far,
                            RealtimeTally& tally, std::string_view last_path) {
  {
    std::lock_guard lock(state->mutex);
    state->files_checked += so_far.files_scanned - tally.files;
    if (!last_path.empty()) state->last_event = platform::replace_invalid_utf8(last_path);
  }
  tally.files = so_far.files_scanned;
  for (; tally.results < so_far.results.size(); ++tally.results) {
    const FileResult& result = so_far.results[tally.results];
    if (result.infected && !result.detections.empty()) quarantine_result(state, result);
  }
}

void handle_changed_file(const std::shared_ptr<RealtimeState>& state, SettledFile file,
                         ScannedFiles& scanned) {
  if (take_restored_mark(file.path)) return;
  if (behaviour_checks_on(settings_get())) ransomware_check(state, file);
  scanned.note(file.times);
  const ScanSummary summary =
      scan_open_file_silent(std::move(file.file), file.found, kRealtimeReadCap);
  take_realtime_summary(state, summary, file.path);
}

}  // namespace talvo
