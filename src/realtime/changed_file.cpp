#include "realtime/changed_file.h"

#include <fmt/format.h>

#include "engine/detections.h"
#include "engine/scan_engine.h"
#include "engine/severity.h"
#include "platform/unicode.h"
#include "quarantine/quarantine_store.h"
#include "realtime/ransomware_check.h"
#include "realtime/restored_files.h"
#include "shell/threat_notifier.h"
#include "store/history.h"
#include "store/settings.h"
#include "store/stats.h"

namespace talvo {
namespace {

void quarantine_result(const std::shared_ptr<RealtimeState>& state, const FileResult& result) {
  const Detection& first = result.detections.front();
  const std::string level(severity_label(first.severity));
  const std::string threat = threat_name(first);
  // Taken only while it is still the file that was read.
  if (!quarantine_add_found(result.found, threat, level)) return;
  history_log_threat(threat, result.path);
  stats_record_threats(1, 0);
  {
    std::lock_guard lock(state->mutex);
    ++state->threats_caught;
  }
  if (const ThreatNotifier* notifier = threat_notifier()) {
    (*notifier)("⚠️ Menace bloquée",
                fmt::format("{} : {} mis en quarantaine.", threat, result.path));
  }
}

}  // namespace

bool behaviour_checks_on(const Settings& settings) {
  return settings.heuristic;
}

void handle_changed_file(const std::shared_ptr<RealtimeState>& state, const std::string& path) {
  if (take_restored_mark(path)) return;
  if (behaviour_checks_on(settings_get())) ransomware_check(state, path);
  // The real bytes of the name are scanned; the display text is for people.
  const ScanSummary summary = scan_path_silent(path, kRealtimeReadCap);
  {
    std::lock_guard lock(state->mutex);
    state->files_checked += summary.files_scanned;
    state->last_event = platform::replace_invalid_utf8(path);
  }
  for (const FileResult& result : summary.results) {
    if (result.infected && !result.detections.empty()) quarantine_result(state, result);
  }
}

}  // namespace talvo
