/*
 * Runs the background watch for removable drives being plugged in. usb_watcher_loop reads the
 * mounted volumes once, then calls watch_pass forever; each pass diffs the fresh volume list
 * against the `KnownVolumes` it carries between passes. Volumes that vanished make the pages
 * refresh at once. Each new volume is polled with await_drive until it reads as a removable drive,
 * then handle_new_drive announces it, scans it through the main window and offers the result
 * notice. Every outside call goes through `DriveWatchHooks`: real_hooks binds them to the
 * platform, and tests can supply their own.
 */
#include "drives/drive_watcher.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <iterator>
#include <thread>

#include <fmt/format.h>

#include "context/app_config.h"
#include "drives/usb_drives.h"
#include "french/figures.h"
#include "logs/startup_log.h"
#include "notices/notice_sink.h"
#include "platform/drives/mount_table.h"
#include "platform/drives/volumes.h"

namespace talvo {
namespace {

// The pass pause comes before each read of the list, so a loop whose passes keep failing still
// waits a second between tries.
constexpr auto kPassPause = std::chrono::seconds(1);
// await_drive compares the whole seconds elapsed with `> kMountWaitSeconds`, so it keeps retrying
// until 10 whole seconds have passed: at 9.9 s the count is 9 and polling goes on, at 10.0 s it is
// 10 and polling stops.
constexpr auto kMountRetryPause = std::chrono::milliseconds(300);
constexpr std::int64_t kMountWaitSeconds = 9;
// The drive scan's walk ends once 30 whole seconds have gone by.
constexpr std::uint64_t kBudgetCutMs = 30'000;

// Set by the watcher thread when its loop starts and read through drive_watch_running; the atomic
// lets other threads read it. It stays true because the loop never returns.
std::atomic<bool> watch_loop_running{false};

// A volume list that cannot be read says nothing about the drive: it is
// waited for on.
bool still_mounted(std::string_view mount_point, const DriveWatchHooks& hooks) {
  // A failed read counts as still mounted, so a passing error in the volume list does not cut the
  // wait short.
  const std::expected<std::vector<std::string>, std::string> mounted = hooks.mounted();
  return !mounted || std::ranges::find(*mounted, mount_point) != mounted->end();
}

// Uses the drive's display text, not the raw mount bytes.
Notice found_notice(const std::string& mount) {
  return build_notice("usb", "Périphérique USB détecté",
                      fmt::format("{} — analyse rapide en cours…", mount));
}

// Holds the application weakly, so the watcher does not keep it alive. Once it is gone,
// main_window returns null and handle_new_drive skips the scan. `now` keeps its default monotonic
// clock.
DriveWatchHooks real_hooks(const std::weak_ptr<desktop::Application>& weak) {
  return DriveWatchHooks{
      .mounted = [] { return platform::mounted_volumes(); },
      .drive_info = [](std::string_view mount_point) { return usb_drive_info(mount_point); },
      .mount_stands =
          [](std::string_view mount_point) {
            return platform::mount_stands_at(platform::HostRoots{}, mount_point);
          },
      .sleep = [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); },
      .main_window = [weak]() -> std::shared_ptr<desktop::EventSink> {
        const auto running = weak.lock();
        return running ? running->window(kMainWindowLabel) : nullptr;
      },
      .scan =
          [](desktop::EventSink& events, const DriveScanTarget& target) {
            return scan_usb_drive(events, target, DriveScanCaller::watcher);
          },
  };
}

// The volumes of `current` that `previous` did not have, in order.
std::vector<std::string> new_mounts(const std::vector<std::string>& previous,
                                    const std::vector<std::string>& current) {
  // The order of `current` is kept. Each entry is searched linearly in `previous`, so the cost
  // grows with the product of the two sizes.
  std::vector<std::string> added;
  for (const std::string& mount : current) {
    if (std::ranges::find(previous, mount) == previous.end()) added.push_back(mount);
  }
  return added;
}

// The volumes of `known` that `current` lacks: those whose mount still
// stands, and whether any is really gone.
struct Departures {
  std::vector<std::string> standing;
  bool any_gone = false;
};

Departures departures(const std::vector<std::string>& known,
                      const std::vector<std::string>& current, const DriveWatchHooks& hooks) {
  Departures left;
  // With the arguments swapped, new_mounts gives the known volumes that the current list lacks.
  for (std::string& mount : new_mounts(current, known)) {
    // A standing mount means the volume only dropped out of the list for a while. It stays known,
    // so its return is not treated as a new drive.
    if (hooks.mount_stands(mount)) {
      left.standing.push_back(std::move(mount));
    } else {
      left.any_gone = true;
    }
  }
  return left;
}

void tell_pages_drives_changed(const DriveWatchHooks& hooks) {
  if (const std::shared_ptr<desktop::EventSink> main = hooks.main_window()) {
    main->emit("usb_changed", Json::object());
  }
}

// "le fichier analysé", "les 12 fichiers analysés".
std::string scanned_files(std::uint64_t count) {
  // Any count other than 1, including 0, takes the plural form.
  if (count == 1) return "le fichier analysé";
  return fmt::format("les {} fichiers analysés", french::count(count));
}

// What was found and what really went to the quarantine: a file that an
// installed package owns, or whose move failed, stays in place.
std::string threats_body(const std::string& mount, const UsbScanReport& report) {
  const std::uint64_t found = report.threats_found;
  // Clamped so the "left in place" count never wraps. For example, 3 found and 1 quarantined gives
  // "3 menaces détectées, 1 en quarantaine, 2 laissées en place", while 3 found and 5 quarantined
  // counts as all 3 isolated.
  const std::uint64_t isolated = std::min(report.quarantined, found);
  if (isolated == found) {
    return fmt::format("{} : {} en quarantaine.", mount,
                       french::counted(found, "menace mise", "menaces mises"));
  }
  return fmt::format("{} : {}, {} en quarantaine, {} en place.", mount,
                     french::counted(found, "menace détectée", "menaces détectées"),
                     french::count(isolated),
                     french::counted(found - isolated, "laissée", "laissées"));
}

}  // namespace

std::optional<UsbDrive> await_drive(std::string_view mount_point, const DriveWatchHooks& hooks) {
  const Instant start = hooks.now();
  for (;;) {
    // The drive is tried before the time check, so a drive that becomes readable right at the
    // limit is still returned.
    if (std::optional<UsbDrive> drive = hooks.drive_info(mount_point)) return drive;
    const auto waited = std::chrono::duration_cast<std::chrono::seconds>(hooks.now() - start);
    if (waited.count() > kMountWaitSeconds) return std::nullopt;
    // Stops early once the volume has left the list. An unreadable list does not stop it (see
    // still_mounted).
    if (!still_mounted(mount_point, hooks)) return std::nullopt;
    hooks.sleep(kMountRetryPause);
  }
}

Notice drive_result_notice(const std::string& mount, const DriveScanOutcome& outcome) {
  const UsbScanReport& report = outcome.report;
  // The checks run in order of priority. Threats win even over an error or an interruption, and
  // only a pass that clears every earlier check reaches "Périphérique sain".
  if (report.threats_found > 0) {
    return set_notice_action(
        build_notice("threat", "⚠️ Menaces sur le périphérique", threats_body(mount, report)),
        "open", "Ouvrir");
  }
  // Only a whole pass may call the drive clean.
  if (report.error) {
    return build_notice("info", "Analyse du périphérique impossible",
                        fmt::format("{} : {}", mount, *report.error));
  }
  if (outcome.superseded) {
    return build_notice("info", "Analyse du périphérique interrompue",
                        fmt::format("{} : analyse arrêtée avant la fin, aucune menace dans {}.",
                                    mount, scanned_files(report.files_scanned)));
  }
  // A scan that ran to its time budget is reported as partial even though it finished without
  // error or interruption.
  if (report.duration_ms >= kBudgetCutMs) {
    return build_notice("info", "Analyse du périphérique partielle",
                        fmt::format("{} : aucune menace dans {} en 30 s ; le reste du "
                                    "périphérique n’a pas été analysé.",
                                    mount, scanned_files(report.files_scanned)));
  }
  if (report.unscanned_members > 0) {
    // The reason is appended after a dash only when one was given.
    const std::string reason =
        report.unscanned_reason.empty() ? std::string() : " — " + report.unscanned_reason;
    return build_notice(
        "info", "Analyse du périphérique partielle",
        fmt::format("{} : aucune menace dans {} ; {}{}.", mount,
                    scanned_files(report.files_scanned),
                    french::counted(report.unscanned_members,
                                    "élément d’archive ou de courriel non analysé",
                                    "éléments d’archive ou de courriel non analysés"),
                    reason));
  }
  return build_notice(
      "ok", "Périphérique sain",
      fmt::format("{} : aucune menace ({}).", mount,
                  french::counted(report.files_scanned, "fichier analysé", "fichiers analysés")));
}

void handle_new_drive(std::string_view mount_point, const UsbDrive& drive,
                      const DriveWatchHooks& hooks) {
  // The drive is announced even when there is no main window. In that case nothing is scanned and
  // no result notice follows.
  offer_notice(found_notice(drive.mount));
  const std::shared_ptr<desktop::EventSink> main = hooks.main_window();
  if (!main) return;
  main->emit("usb_changed", Json::object());
  const DriveScanOutcome outcome =
      hooks.scan(*main, DriveScanTarget{std::string(mount_point), drive.mount});
  offer_notice(drive_result_notice(drive.mount, outcome));
}

void watch_pass(KnownVolumes& known, const DriveWatchHooks& hooks) {
  // Sleeps before reading, so a pass run right after start-up still waits a second.
  hooks.sleep(kPassPause);
  std::expected<std::vector<std::string>, std::string> current = hooks.mounted();
  if (!current) return;
  // The first readable list is only learned, so volumes present at that moment are never announced
  // or scanned.
  if (!known) {
    known = std::move(*current);
    return;
  }
  // Departures are computed, and the pages told, before any new drive is handled, because each new
  // drive can block this pass for up to 10 s of waiting plus its scan.
  Departures left = departures(*known, *current, hooks);
  if (left.any_gone) tell_pages_drives_changed(hooks);
  // New volumes are handled one after another on this thread. A volume that never reads as a
  // removable drive is still added to `known` below, so it is not polled again on later passes.
  for (const std::string& mount_point : new_mounts(*known, *current)) {
    if (std::optional<UsbDrive> drive = await_drive(mount_point, hooks)) {
      handle_new_drive(mount_point, *drive, hooks);
    }
  }
  // Standing volumes are, by construction, absent from `current`, so the merge holds no
  // duplicates. A kept volume whose mount later stops standing is dropped on a later pass, and
  // that pass sends `usb_changed`.
  std::vector<std::string> kept = std::move(left.standing);
  kept.insert(kept.end(), std::make_move_iterator(current->begin()),
              std::make_move_iterator(current->end()));
  // Sorting keeps `known` in a single stable order after the merge.
  std::ranges::sort(kept);
  known = std::move(kept);
}

void usb_watcher_loop(const std::weak_ptr<desktop::Application>& app) {
  watch_loop_running.store(true);
  const DriveWatchHooks hooks = real_hooks(app);
  // If this first read fails, `known` stays empty and the first pass that succeeds only learns the
  // volumes.
  std::expected<std::vector<std::string>, std::string> present = hooks.mounted();
  KnownVolumes known;
  if (present) known = std::move(*present);
  for (;;) {
    // One bad pass must not end the watch for the rest of the session.
    try {
      watch_pass(known, hooks);
    } catch (const std::exception& failure) {
      // The loop continues after logging, and the next pass starts again with the same `known`.
      log_startup(fmt::format("surveillance USB : {}", failure.what()));
    } catch (...) {
      log_startup("surveillance USB : erreur inconnue");
    }
  }
}

bool drive_watch_running() {
  return watch_loop_running.load();
}

}  // namespace talvo
