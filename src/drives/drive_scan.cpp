/*
 * Runs one USB drive scan from start to finish. The engine walks the drive, each infected file is
 * quarantined or left in place, the counts go to the statistics and the history, and the page gets
 * a start event and an end event. A shared generation counter lets a newer scan supersede this
 * one, which then stays silent at its end. Drive keys from the page become raw mount bytes for
 * scanning and valid UTF-8 for display.
 */
#include "drives/drive_scan.h"

#include <fmt/format.h>

#include "drives/drive_name.h"
#include "engine/detections.h"
#include "engine/package_files.h"
#include "engine/scan_driver.h"
#include "engine/scan_engine.h"
#include "engine/scan_generation.h"
#include "engine/severity.h"
#include "french/figures.h"
#include "logs/startup_log.h"
#include "platform/base/unicode.h"
#include "quarantine/quarantine_store.h"
#include "store/stats.h"

namespace talvo {
namespace {

ScanSummary run_engine(const std::string& path, const UsbProgressContext& context,
                       DriveScanCaller caller) {
  const Instant start = context.now();
  // Both paths use the same read cap and depth; only the caller decides which progress variant
  // runs.
  if (caller == DriveScanCaller::watcher) {
    return scan_path_with_progress_usb_watch(path, kUsbScanReadCap, kUsbScanDepth, start, context);
  }
  return scan_path_with_progress_usb_cmd(path, kUsbScanReadCap, kUsbScanDepth, start, context);
}

// A file the quarantine refuses stays on the drive, counted but not logged;
// an installed package's unchanged file stays on purpose, logged with why.
std::uint64_t quarantine_found(const std::vector<FileResult>& results) {
  std::uint64_t quarantined = 0;
  for (const FileResult& result : results) {
    // A clean result is skipped; a result with several detections is named after its first
    // detection only.
    if (result.detections.empty()) continue;
    const Detection& first = result.detections.front();
    const std::string threat = threat_name(first);
    // An unchanged package file is logged as unhandled and not counted as quarantined.
    if (std::optional<std::string> kept = package_file_left_in_place(result.found)) {
      log_if_failed(history_log_unhandled_threat(threat, result.path, *kept));
      continue;
    }
    if (auto added = quarantine_add_found(result.found, threat, severity_label(first.severity));
        !added) {
      // A refused quarantine is written only to the startup log, so the file counts as a threat
      // but not as quarantined.
      log_startup("clé USB : " + added.error());
      continue;
    }
    log_if_failed(history_log_threat(threat, result.path));
    ++quarantined;
  }
  return quarantined;
}

// Where a scan without a window sends its events.
class NoEvents final : public desktop::EventSink {
 public:
  void emit(std::string_view, const Json&) override {}
};

// The engine run, the quarantine and the history of one drive scan.
UsbScanReport record_usb_scan(const DriveScanTarget& target, const UsbProgressContext& context,
                              DriveScanCaller caller) {
  const ScanSummary summary = run_engine(target.path, context, caller);
  const std::uint64_t quarantined = quarantine_found(summary.results);
  // Threats are split into quarantined and the rest: 3 found with 2 quarantined records 2 and 1.
  log_if_failed(stats_record_threats(quarantined, summary.threats_found - quarantined));
  // A scan that ended with an error adds no history event but still reports its counts.
  if (!summary.error) log_if_failed(history_add(usb_scan_history_event(target.shown, summary)));
  return UsbScanReport{
      .mount = target.shown,
      .files_scanned = summary.files_scanned,
      .threats_found = summary.threats_found,
      .quarantined = quarantined,
      .duration_ms = summary.duration_ms,
      .error = summary.error,
      .unscanned_members = summary.unscanned_members,
      .unscanned_reason = summary.unscanned_reason,
  };
}

std::string usb_scan_label(std::string_view mount) {
  return fmt::format("Analyse USB ({})", mount);
}

}  // namespace

DriveScanTarget scan_target_of(std::string_view text) {
  if (std::optional<std::string> mount_point = mount_point_of_key(text)) {
    // The scan uses the exact mount bytes while messages use their UTF-8 repair, so a mount point
    // that is not valid UTF-8 can still be scanned.
    return {*mount_point, platform::replace_invalid_utf8(*mount_point)};
  }
  // Any other text serves as both the path and what the user reads, unchanged.
  return {std::string(text), std::string(text)};
}

HistoryEvent usb_scan_history_event(std::string_view mount, const ScanSummary& summary) {
  return HistoryEvent{
      .etype = "Analyses",
      .title = "Analyse USB terminée",
      .detail = fmt::format("{} · {} · {}", mount,
                            french::counted(summary.files_scanned, "fichier", "fichiers"),
                            french::counted(summary.threats_found, "menace", "menaces")),
      .status = summary.threats_found > 0 ? "Menaces détectées" : "Réussi",
      .files = summary.files_scanned,
      .threats = summary.threats_found,
      .duration_ms = summary.duration_ms,
      .bytes = summary.bytes_scanned,
  };
}

DriveScanOutcome scan_usb_drive(desktop::EventSink& events, const DriveScanTarget& target,
                                DriveScanCaller caller) {
  // The value after the increment is this scan's number: a counter at 4 gives 5, and any scan
  // started later moves the counter past 5.
  const std::uint64_t generation = scan_generation.fetch_add(1) + 1;
  const std::string label = usb_scan_label(target.shown);
  events.emit("scan_progress",
              scan_progress_payload(fmt::format("Analyse de {}…", target.shown), 0, label));
  Instant last_emit = MonotonicClock::now();
  const UsbProgressContext context{
      .generation = generation, .last_emit = last_emit, .app = events, .label = label};
  const UsbScanReport report = record_usb_scan(target, context, caller);
  // A superseded scan sends no scan_done, which leaves the newer scan's progress alone; the caller
  // still gets the report along with the flag.
  const bool superseded = scan_generation.load() != generation;
  if (!superseded) {
    events.emit("scan_done", scan_done_payload(report.files_scanned, report.threats_found,
                                               report.unscanned_members, label));
  }
  return {report, superseded};
}

UsbScanReport scan_usb_drive_command(const std::shared_ptr<desktop::EventSink>& events,
                                     const std::string& mount) {
  NoEvents nowhere;
  // Without a window the events are discarded, but quarantine, statistics and history still
  // happen.
  desktop::EventSink& sink = events ? *events : nowhere;
  return scan_usb_drive(sink, scan_target_of(mount), DriveScanCaller::command).report;
}

}  // namespace talvo
