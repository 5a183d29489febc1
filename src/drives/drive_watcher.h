#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/application.h"
#include "drives/drive_scan.h"
#include "engine/scan_context.h"
#include "notices/notice.h"
#include "store/command_records.h"

namespace talvo {

// What the watcher reaches outside itself; tests hand in their own.
struct DriveWatchHooks {
  // The bytes of every mounted volume's mount point, sorted; the reason when
  // they cannot be read.
  std::function<std::expected<std::vector<std::string>, std::string>()> mounted;
  std::function<std::optional<UsbDrive>(std::string_view mount_point)> drive_info;
  // Some mount, of any kind, still stands at the point: a volume that left the
  // list of volumes for a moment (its device being read again) did not go.
  std::function<bool(std::string_view mount_point)> mount_stands;
  std::function<void(std::chrono::milliseconds)> sleep;
  ClockReader now = MonotonicClock::now;
  std::function<std::shared_ptr<desktop::EventSink>()> main_window;  // empty when there is none
  std::function<DriveScanOutcome(desktop::EventSink&, const DriveScanTarget&)> scan;
};

// The volumes the watcher knows of; none until they could be read once.
using KnownVolumes = std::optional<std::vector<std::string>>;

// Waits up to 10 s for a new volume to read as a removable drive; none when
// it does not, or when it goes away meanwhile.
std::optional<UsbDrive> await_drive(std::string_view mount_point, const DriveWatchHooks& hooks);

// The notice after a drive's scan: its threats, or what kept it from being
// a full clean pass.
Notice drive_result_notice(const std::string& mount, const DriveScanOutcome& outcome);

// Announces the drive, tells the pages and scans its mount point, then gives
// the result; the notices go to the notice sink.
void handle_new_drive(std::string_view mount_point, const UsbDrive& drive,
                      const DriveWatchHooks& hooks);

// One pass: a second's sleep, then every volume that came since `known`. A
// volume that went tells the pages at once (`usb_changed`); one that only left
// the list while its mount stands stays known, so that it is not announced
// and scanned again when it comes back. `known` becomes the volumes read at
// the start of the pass and those kept. A pass that cannot read them changes
// nothing; the first pass that can only learns them.
void watch_pass(KnownVolumes& known, const DriveWatchHooks& hooks);

// The watcher thread's body: volumes present at its start are never
// announced; it runs for the life of the process.
[[noreturn]] void usb_watcher_loop(const std::weak_ptr<desktop::Application>& app);

// Whether the watcher thread's loop runs: the start-up notice and the
// dashboard claim the drive watch only then.
bool drive_watch_running();

}  // namespace talvo
