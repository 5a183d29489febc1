/*
 * Tests the drive watcher against `FakeMachine`, whose hooks take the mount list, drive probe,
 * mount check, clock, main window and scan from fields each test sets. `watch_pass` updates a
 * `KnownVolumes` passed by reference between passes; it announces and scans arrivals and tells the
 * main window of changes. Around it, `await_drive`, `handle_new_drive` and `drive_result_notice`
 * are tested alone. The last two tests swap in the real probes and scan over a `DriveFixture`.
 */
#include "drives/drive_watcher.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "drive_fixture.h"
#include "drives/usb_drives.h"
#include "kit/recorded_notices.h"
#include "kit/recording_sink.h"
#include "kit/sample_text.h"
#include "platform/base/unicode.h"
#include "platform/drives/volumes.h"
#include "quarantine/quarantine_store.h"

namespace talvo {
namespace {

using namespace std::chrono_literals;

// The machine as the watcher sees it: mounted volumes, which of them read as
// drives, a clock that only sleeps move.
struct FakeMachine {
  // The list returned by the `mounted` hook; `add_drive` keeps it sorted.
  std::vector<std::string> mounted;
  int unreadable_passes = 0;  // the next reads of the volumes that fail
  std::map<std::string, UsbDrive> drives;
  std::map<std::string, int> ready_after;  // probes before a volume reads as a drive
  std::set<std::string> standing;          // mounts that stand while the list lacks them
  // Only the `sleep` hook moves this clock, so waits cost no real time.
  Instant clock{};
  test::RecordedNotices recorded;
  std::vector<std::string> scanned;
  // Reset it to make `main_window` return null.
  std::shared_ptr<test::RecordingSink> main = std::make_shared<test::RecordingSink>();
  // Copied by the `scan` hook for every scan, with its mount replaced by the target's shown text.
  DriveScanOutcome outcome{};
  std::function<void()> during_sleep;

  DriveWatchHooks hooks() {
    return DriveWatchHooks{
        .mounted = [this]() -> std::expected<std::vector<std::string>, std::string> {
          // Each failing read uses up one pass, so the next read after that succeeds.
          if (unreadable_passes > 0) {
            --unreadable_passes;
            return std::unexpected(std::string("Table des montages illisible"));
          }
          return mounted;
        },
        .drive_info = [this](std::string_view mount) -> std::optional<UsbDrive> {
          const std::string key(mount);
          // The post-decrement means a count of 13 fails 13 probes and the 14th finds the drive.
          // An unlisted mount is inserted at 0 and is never held back.
          if (ready_after[key]-- > 0) return std::nullopt;
          const auto found = drives.find(key);
          if (found == drives.end()) return std::nullopt;
          return found->second;
        },
        .mount_stands =
            [this](std::string_view mount) { return standing.contains(std::string(mount)); },
        .sleep =
            [this](std::chrono::milliseconds pause) {
              // The clock advances by the pause before `during_sleep` runs, so that hook sees the
              // time after the pause.
              clock += pause;
              if (during_sleep) during_sleep();
            },
        .now = [this] { return clock; },
        .main_window = [this] { return std::static_pointer_cast<desktop::EventSink>(main); },
        .scan =
            [this](desktop::EventSink&, const DriveScanTarget& target) {
              // The scan records the raw path, while the reported mount takes the shown text.
              scanned.emplace_back(target.path);
              DriveScanOutcome result = outcome;
              result.report.mount = target.shown;
              return result;
            },
    };
  }

  std::vector<Notice> notices() const { return recorded.notices(); }

  // Sorting makes the scan order independent of the order of adds: adding b then a still scans a
  // first.
  void add_drive(const std::string& mount) {
    mounted.push_back(mount);
    std::ranges::sort(mounted);
    UsbDrive drive;
    drive.mount = mount;
    drive.name = "CLÉ";
    drives[mount] = drive;
  }
};

TEST(DriveWatcher, DrivesPresentAtTheStartAreNeverAnnounced) {
  FakeMachine machine;
  machine.add_drive("/media/a");
  // A baseline taken from the same list leaves nothing new to announce.
  KnownVolumes known = machine.mounted;
  watch_pass(known, machine.hooks());
  EXPECT_TRUE(machine.notices().empty());
  EXPECT_TRUE(machine.scanned.empty());

  // Volumes that could not be read at the start are learnt, not announced.
  KnownVolumes unknown;
  watch_pass(unknown, machine.hooks());
  EXPECT_EQ(unknown, KnownVolumes(machine.mounted));
  EXPECT_TRUE(machine.notices().empty());
}

// A failed read must not count as every drive leaving. The later pass then sees the drive as
// already known.
TEST(DriveWatcher, APassThatCannotReadTheVolumesForgetsNone) {
  FakeMachine machine;
  machine.add_drive("/media/a");
  KnownVolumes known = machine.mounted;
  machine.unreadable_passes = 1;
  watch_pass(known, machine.hooks());
  EXPECT_EQ(known, KnownVolumes(machine.mounted));
  watch_pass(known, machine.hooks());
  EXPECT_TRUE(machine.scanned.empty());  // the drive was there all along
}

TEST(DriveWatcher, TwoNewDrivesAreAnnouncedAndScannedInOrder) {
  FakeMachine machine;
  // Built from an empty list this is known to be empty, unlike a default `KnownVolumes`, which the
  // first pass only learns. Here both drives are arrivals.
  KnownVolumes previous = std::vector<std::string>{};
  machine.add_drive("/media/b");
  machine.add_drive("/media/a");
  watch_pass(previous, machine.hooks());
  EXPECT_EQ(machine.scanned, (std::vector<std::string>{"/media/a", "/media/b"}));
  // Each drive gets an arrival notice and a result notice. The result shows "0 fichier" because
  // the default outcome counts no files.
  ASSERT_EQ(machine.notices().size(), 4u);
  EXPECT_EQ(machine.notices()[0].kind, "usb");
  EXPECT_EQ(machine.notices()[0].title, "Périphérique USB détecté");
  EXPECT_EQ(machine.notices()[0].body, "/media/a — analyse rapide en cours…");
  EXPECT_EQ(machine.notices()[1].title, "Périphérique sain");
  EXPECT_EQ(machine.notices()[1].body, "/media/a : aucune menace (0 fichier analysé).");
  // One `usb_changed` per arrival, with an empty object as payload.
  ASSERT_EQ(machine.main->events.size(), 2u);
  EXPECT_EQ(machine.main->events[0].name, "usb_changed");
  EXPECT_EQ(machine.main->events[0].payload, Json::object());
  EXPECT_EQ(previous, KnownVolumes(machine.mounted));

  watch_pass(previous, machine.hooks());  // nothing new: nothing again
  EXPECT_EQ(machine.scanned.size(), 2u);
}

std::vector<std::string> event_names(const test::RecordingSink& sink) {
  std::vector<std::string> names;
  for (const auto& event : sink.events) names.push_back(event.name);
  return names;
}

// A departure sends one `usb_changed` and nothing else: no notice and no scan.
TEST(DriveWatcher, ADriveThatGoesTellsThePagesAtOnce) {
  FakeMachine machine;
  machine.add_drive("/media/a");
  machine.add_drive("/media/b");
  KnownVolumes known = machine.mounted;
  machine.mounted = {"/media/b"};
  watch_pass(known, machine.hooks());
  EXPECT_EQ(event_names(*machine.main), std::vector<std::string>{"usb_changed"});
  EXPECT_EQ(known, KnownVolumes(std::vector<std::string>{"/media/b"}));
  watch_pass(known, machine.hooks());  // gone once, told once
  EXPECT_EQ(machine.main->events.size(), 1u);
  EXPECT_TRUE(machine.scanned.empty());
  EXPECT_TRUE(machine.notices().empty());
}

// A volume whose device is read again drops out of the list for a pass while
// its mount stands: that is no new arrival.
TEST(DriveWatcher, OneArrivalIsScannedOnceThoughItLeftTheListForAMoment) {
  FakeMachine machine;
  KnownVolumes known = std::vector<std::string>{};
  machine.add_drive("/media/a");
  watch_pass(known, machine.hooks());
  ASSERT_EQ(machine.scanned.size(), 1u);

  machine.mounted.clear();
  machine.standing.insert("/media/a");
  // A mount that is missing from the list but still stands stays known, so its return two passes
  // later is no arrival.
  watch_pass(known, machine.hooks());
  machine.mounted = {"/media/a"};
  watch_pass(known, machine.hooks());
  watch_pass(known, machine.hooks());
  EXPECT_EQ(machine.scanned.size(), 1u);
  EXPECT_EQ(event_names(*machine.main), std::vector<std::string>{"usb_changed"});  // the arrival's

  // Unmounted and mounted again: a new arrival.
  machine.mounted.clear();
  machine.standing.clear();
  watch_pass(known, machine.hooks());
  machine.mounted = {"/media/a"};
  watch_pass(known, machine.hooks());
  EXPECT_EQ(machine.scanned.size(), 2u);
}

TEST(DriveWatcher, ASlowVolumeIsWaitedForUpToTenSeconds) {
  FakeMachine machine;
  machine.add_drive("/media/a");
  machine.ready_after["/media/a"] = 13;  // ready after 3.9 s of retries
  EXPECT_TRUE(await_drive("/media/a", machine.hooks()));

  // The clock is reset so the wait is measured from zero. The probe never succeeds, so it gives up
  // at a 10 to 11 s deadline.
  machine.ready_after["/media/a"] = 1000;
  machine.clock = {};
  const Instant start = machine.clock;
  EXPECT_FALSE(await_drive("/media/a", machine.hooks()));
  EXPECT_GE(machine.clock - start, 10s);
  EXPECT_LT(machine.clock - start, 11s);
}

TEST(DriveWatcher, AVolumeRemovedWhileWaitedForIsDropped) {
  FakeMachine machine;
  machine.add_drive("/media/a");
  machine.ready_after["/media/a"] = 1000;
  // The volume leaves the list at the first sleep, and the wait ends well under a second instead
  // of running to its deadline.
  machine.during_sleep = [&] { machine.mounted.clear(); };
  const Instant start = machine.clock;
  EXPECT_FALSE(await_drive("/media/a", machine.hooks()));
  EXPECT_LT(machine.clock - start, 1s);
}

TEST(DriveWatcher, WithoutAMainWindowOnlyTheArrivalIsAnnounced) {
  FakeMachine machine;
  // With no main window, `handle_new_drive` announces the arrival but never scans.
  machine.main.reset();
  UsbDrive drive;
  drive.mount = "/media/a";
  handle_new_drive("/media/a", drive, machine.hooks());
  EXPECT_EQ(machine.notices().size(), 1u);
  EXPECT_TRUE(machine.scanned.empty());
}

// Builds a finished scan's outcome from its counts, duration, error and superseded flag.
DriveScanOutcome outcome_of(std::uint64_t files, std::uint64_t threats, std::uint64_t duration_ms,
                            std::optional<std::string> error, bool superseded) {
  DriveScanOutcome outcome;
  outcome.report.files_scanned = files;
  outcome.report.threats_found = threats;
  outcome.report.duration_ms = duration_ms;
  outcome.report.error = std::move(error);
  outcome.superseded = superseded;
  return outcome;
}

// Nine files scanned, with the given threats found and quarantined.
DriveScanOutcome threat_outcome(std::uint64_t threats, std::uint64_t quarantined) {
  DriveScanOutcome outcome = outcome_of(9, threats, 0, {}, false);
  outcome.report.quarantined = quarantined;
  return outcome;
}

// A clean pass that left some archive or mail members unread, with the reason shown.
DriveScanOutcome partial_outcome(std::uint64_t files, std::uint64_t unscanned, std::string reason) {
  DriveScanOutcome outcome = outcome_of(files, 0, 0, {}, false);
  outcome.report.unscanned_members = unscanned;
  outcome.report.unscanned_reason = std::move(reason);
  return outcome;
}

struct NoticeCase {
  std::string_view what;
  DriveScanOutcome outcome;
  std::string_view kind;
  std::string_view title;
  std::string_view body;
};

TEST(DriveResultNotice, CallsADriveCleanOnlyAfterAWholePass) {
  // "ok" needs no threat, no error, no stop, no time cut and no unread member. 30,004 ms is shown
  // as "30 s". Only threat notices carry the "open" action.
  const NoticeCase cases[] = {
      {"threats", threat_outcome(2, 2), "threat", "⚠️ Menaces sur le périphérique",
       "E: : 2 menaces mises en quarantaine."},
      {"one threat", threat_outcome(1, 1), "threat", "⚠️ Menaces sur le périphérique",
       "E: : 1 menace mise en quarantaine."},
      {"some left in place", threat_outcome(3, 1), "threat", "⚠️ Menaces sur le périphérique",
       "E: : 3 menaces détectées, 1 en quarantaine, 2 laissées en place."},
      {"none quarantined", threat_outcome(1, 0), "threat", "⚠️ Menaces sur le périphérique",
       "E: : 1 menace détectée, 0 en quarantaine, 1 laissée en place."},
      {"clean", outcome_of(152, 0, 0, {}, false), "ok", "Périphérique sain",
       "E: : aucune menace (152 fichiers analysés)."},
      {"error", outcome_of(0, 0, 0, "Chemin introuvable: E:", false), "info",
       "Analyse du périphérique impossible", "E: : Chemin introuvable: E:"},
      {"cancelled", outcome_of(3, 0, 0, {}, true), "info", "Analyse du périphérique interrompue",
       "E: : analyse arrêtée avant la fin, aucune menace dans les 3 fichiers analysés."},
      {"cut by time", outcome_of(7, 0, 30'004, {}, false), "info",
       "Analyse du périphérique partielle",
       "E: : aucune menace dans les 7 fichiers analysés en 30 s ; le reste du périphérique "
       "n’a pas été analysé."},
      {"members left unscanned", partial_outcome(12, 1, "E:/a.zip → b.bin : chiffré"), "info",
       "Analyse du périphérique partielle",
       "E: : aucune menace dans les 12 fichiers analysés ; 1 élément d’archive ou de courriel "
       "non analysé — E:/a.zip → b.bin : chiffré."},
  };
  for (const NoticeCase& c : cases) {
    const Notice notice = drive_result_notice("E:", c.outcome);
    EXPECT_EQ(notice.kind, c.kind) << c.what;
    EXPECT_EQ(notice.title, c.title) << c.what;
    EXPECT_EQ(notice.body, c.body) << c.what;
    EXPECT_EQ(notice.action, c.kind == "threat" ? "open" : "") << c.what;
    EXPECT_EQ(notice.action_label, c.kind == "threat" ? "Ouvrir" : "") << c.what;
  }
}

// The real probes, scan and quarantine over the fixture's drives.
TEST(DriveWatcher, ScansANewDriveByTheBytesOfItsMountPoint) {
  // The fixture's tree replaces the host's from here on, so every probe below reads it.
  test::DriveFixture drives;
  quarantine_clear_all();
  FakeMachine machine;
  DriveWatchHooks hooks = machine.hooks();
  hooks.mounted = [] { return platform::mounted_volumes(); };
  hooks.drive_info = [](std::string_view mount_point) { return usb_drive_info(mount_point); };
  hooks.scan = [](desktop::EventSink& events, const DriveScanTarget& target) {
    return scan_usb_drive(events, target, DriveScanCaller::watcher);
  };
  // Read before plugging, so the new drive is an arrival for the pass.
  KnownVolumes known = platform::mounted_volumes().value();
  const std::string odd = drives.plug("caf\xe9");
  std::ofstream(std::filesystem::path(odd) / "virus.com") << test::eicar_text();

  watch_pass(known, hooks);

  // Notices show the drive's text with its invalid byte replaced, while the scan reached the raw
  // path and removed the file.
  const std::string shown = platform::replace_invalid_utf8(odd);
  ASSERT_EQ(machine.notices().size(), 2u);
  EXPECT_EQ(machine.notices()[0].body, shown + " — analyse rapide en cours…");
  EXPECT_EQ(machine.notices()[1].title, "⚠️ Menaces sur le périphérique");
  EXPECT_EQ(machine.notices()[1].body, shown + " : 1 menace mise en quarantaine.");
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(odd) / "virus.com"));
  quarantine_clear_all();
}

// The real probes over a mount table whose last line is cut short, as a
// table that cannot be parsed: the pass tells of no drive that went, and the
// next pass, over the whole table, of none that came.
TEST(DriveWatcher, AMountTableThatCannotBeParsedLeavesTheKnownDrivesKnown) {
  test::DriveFixture drives;
  // No extra lines are added, so KEY's line is the table's last.
  drives.plug("KEY");
  FakeMachine machine;
  DriveWatchHooks hooks = machine.hooks();
  hooks.mounted = [] { return platform::mounted_volumes(); };
  hooks.drive_info = [](std::string_view mount_point) { return usb_drive_info(mount_point); };
  const KnownVolumes before = platform::mounted_volumes().value();
  KnownVolumes known = before;
  const std::string table = test::read_file(drives.tree().roots().mountinfo);
  // Cutting 8 bytes leaves KEY's line incomplete, so the table no longer parses.
  drives.tree().set_mountinfo(table.substr(0, table.size() - 8));

  watch_pass(known, hooks);
  EXPECT_EQ(known, before);
  EXPECT_TRUE(machine.main->events.empty());

  drives.tree().set_mountinfo(table);
  watch_pass(known, hooks);
  EXPECT_EQ(known, before);
  EXPECT_TRUE(machine.scanned.empty());
  EXPECT_TRUE(machine.notices().empty());
}

}  // namespace
}  // namespace talvo
