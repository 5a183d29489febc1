#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/scan_records.h"
#include "realtime/detection_queue.h"
#include "realtime/realtime_state.h"
#include "realtime/scanned_files.h"
#include "realtime/settled_file.h"
#include "store/settings.h"

namespace talvo {

// One settled file: the ransomware check, then the engine scan of its head,
// both on the file as it was opened; whatever is infected goes to the
// detections. Every failure is absorbed.
void handle_changed_file(const std::shared_ptr<RealtimeState>& state, SettledFile file,
                         ScannedFiles& scanned, DetectionQueue& detections);

// How much of one real-time scan has been taken in so far.
struct RealtimeTally {
  std::uint64_t files = 0;
  std::size_t results = 0;
};

// Takes in what a real-time scan found since the tally: counts its files
// (`last_path` becomes the last event) and hands each infected file to the
// detections, so that a long scan shows its progress and leaves no threat in
// place until it ends.
void take_realtime_progress(const std::shared_ptr<RealtimeState>& state, const ScanSummary& so_far,
                            RealtimeTally& tally, std::string_view last_path,
                            DetectionQueue& detections);

// `heuristic` switches the ransomware defence's behaviour checks; the scan of
// each file goes on either way.
bool behaviour_checks_on(const Settings& settings);

}  // namespace talvo
