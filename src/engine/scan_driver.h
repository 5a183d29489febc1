#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/event_sink.h"
#include "engine/scan_context.h"
#include "engine/scan_records.h"

namespace talvo {

inline constexpr std::string_view kQuickScanLabel = "Analyse rapide";
inline constexpr std::string_view kFullScanLabel = "Analyse complète";
inline constexpr std::string_view kPathScanLabel = "Analyse";
inline constexpr std::uint64_t kQuickScanBudgetSeconds = 120;

// One user scan over its targets in order: a start notice and a first
// scan_progress, the engine calls, then quarantine of every infected file,
// statistics (the threats blocked and those left in place) and history,
// whatever ended the walk. A newer scan or a cancel ends the run at its next
// file; such a run sends no scan_done or end notice of its own. Events go to
// `events` (the calling window, which sends them to every window; nowhere
// when empty), notices to the notice sink. The budget is in whole seconds.
// Each step after the walk runs whatever became of the ones before it: a
// failing store never keeps a found threat out of the quarantine.
ScanSummary run_scan(const std::shared_ptr<desktop::EventSink>& events,
                     const std::vector<std::string>& targets, std::string_view label,
                     std::optional<std::uint64_t> budget,
                     const ClockReader& now = MonotonicClock::now, const WalkScope& scope = {});

ScanSummary quick_scan_job(const std::shared_ptr<desktop::EventSink>& events);
ScanSummary full_scan_job(const std::shared_ptr<desktop::EventSink>& events);
// The full scan over the given roots: each walked on its own mount only.
ScanSummary full_scan_over(const std::shared_ptr<desktop::EventSink>& events,
                           const std::vector<std::string>& roots);
// The path is taken as the real bytes of its name. A path that names nothing
// (mistyped, a drive unplugged, the display text of a name that is not UTF-8)
// is answered "Chemin introuvable: " and the path, never a clean scan of
// nothing: no run starts, so no event, notice, statistic or history entry
// tells of one.
ScanSummary path_scan_job(const std::shared_ptr<desktop::EventSink>& events,
                          const std::string& path);

// The stop button: ends any running scan at its next file and tells the page
// at once, without waiting for the run.
void cancel_running_scan(const std::shared_ptr<desktop::EventSink>& events);

// Event payloads, keys in their order.
Json scan_progress_payload(std::string_view file, std::uint64_t done, std::string_view label);
// `unread`: the files and members the scan could not read in full.
Json scan_done_payload(std::uint64_t files, std::uint64_t threats, std::uint64_t unread,
                       std::string_view label);
Json scan_cancelled_payload();

// Test seam: while an instance lives, the given step of every run fails as a
// store too large to read does (it throws std::bad_alloc).
enum class ScanStep { statistics, quarantine, threat_history, scan_history };
class ScopedScanStepFailure {
 public:
  explicit ScopedScanStepFailure(ScanStep step);
  ScopedScanStepFailure(const ScopedScanStepFailure&) = delete;
  ScopedScanStepFailure& operator=(const ScopedScanStepFailure&) = delete;
  ~ScopedScanStepFailure();

 private:
  unsigned bit_;
};

}  // namespace talvo
