#pragma once

#include <memory>
#include <string_view>

#include "engine/scan_records.h"
#include "realtime/realtime_state.h"
#include "realtime/scanned_files.h"
#include "realtime/settled_file.h"
#include "store/settings.h"

namespace talvo {

// One settled file: the ransomware check, then the engine scan of its head,
// both on the file as it was opened; whatever is infected goes to the
// quarantine, the history and a notice. Every failure is absorbed.
void handle_changed_file(const std::shared_ptr<RealtimeState>& state, SettledFile file,
                         ScannedFiles& scanned);

// Counts a real-time scan (`last_path` becomes the last event) and
// quarantines each infected file it found.
void take_realtime_summary(const std::shared_ptr<RealtimeState>& state, const ScanSummary& summary,
                           std::string_view last_path);

// `heuristic` switches the ransomware defence's behaviour checks; the scan of
// each file goes on either way.
bool behaviour_checks_on(const Settings& settings);

}  // namespace talvo
