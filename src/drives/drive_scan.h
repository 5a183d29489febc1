#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "desktop/event_sink.h"
#include "engine/scan_context.h"
#include "engine/scan_records.h"
#include "store/command_records.h"
#include "store/history.h"

namespace talvo {

// Which flow asks for a drive scan: they behave alike.
enum class DriveScanCaller { watcher, command };

// Time budget of a drive scan, in whole seconds that may pass.
inline constexpr std::uint64_t kUsbScanBudgetSeconds = 29;

// A drive as its scan reaches it: the bytes of its folder, and the text that
// reports, events and the history show for it.
struct DriveScanTarget {
  std::string path;
  std::string shown;
};

// What a page text names: a drive key gives the mount point it stands for,
// any other text is walked and shown as it was given.
DriveScanTarget scan_target_of(std::string_view text);

// A drive scan's report, and whether a newer scan or a cancel stopped it.
struct DriveScanOutcome {
  UsbScanReport report;
  bool superseded = false;
};

// Scans the drive's root and the folders right under it (32 MiB a file, 30 s
// in all), quarantines what it finds and records itself in the history; takes
// a new scan generation and sends scan_progress and, unless a newer scan or a
// cancel came in, scan_done through `events`.
DriveScanOutcome scan_usb_drive(desktop::EventSink& events, const DriveScanTarget& target,
                                DriveScanCaller caller);

// The scan_usb command: the drive scan of the drive the text names, its
// events through the calling window (nowhere when there is none).
UsbScanReport scan_usb_drive_command(const std::shared_ptr<desktop::EventSink>& events,
                                     const std::string& mount);

// The history event of a scan that had no error.
HistoryEvent usb_scan_history_event(std::string_view mount, const ScanSummary& summary);

}  // namespace talvo
