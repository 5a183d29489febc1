/*
 * Runs the USB drive scan over mounts made by `DriveFixture`, with a recording sink for its
 * events. Each test starts with empty history and quarantine. It then checks the report's counts,
 * what was quarantined or left on the drive, the order of the sink's events and the history
 * records the scan writes.
 */
#include "drives/drive_scan.h"

#include <gtest/gtest.h>

#include <fstream>

#include "drive_fixture.h"
#include "drives/drive_name.h"
#include "engine/scan_generation.h"
#include "kit/immutable_file.h"
#include "kit/recording_sink.h"
#include "kit/sample_text.h"
#include "quarantine/quarantine_list.h"
#include "quarantine/quarantine_store.h"
#include "store/history.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;

class DriveScan : public testing::Test {
 protected:
  // Clearing both stores first means history and quarantine counts see only this test's scan.
  void SetUp() override {
    history_clear();
    quarantine_clear_all();
  }
  void TearDown() override { quarantine_clear_all(); }

  // Scans as the watcher would, giving the mount as its target.
  DriveScanOutcome scan(const std::string& mount) {
    return scan_usb_drive(sink_, scan_target_of(mount), DriveScanCaller::watcher);
  }

  test::DriveFixture drives_;
  test::RecordingSink sink_;
};

std::vector<std::string> names(const std::vector<test::RecordedEvent>& events) {
  std::vector<std::string> out;
  for (const auto& event : events) out.push_back(event.name);
  return out;
}

// The bytes at `offset` of a file that is otherwise a hole.
void write_at_offset(const fs::path& file, std::uint64_t offset, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary);
  out.seekp(static_cast<std::streamoff>(offset));
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST_F(DriveScan, AnInfectedFileIsQuarantinedLoggedAndReportedInOrder) {
  const std::string mount = drives_.plug("e");
  fs::create_directories(drives_.root("e") / "a" / "b");
  {
    // `virus.com` sits one folder down and is read; `deep.com` sits two down and is not. So three
    // files give two scanned and one threat.
    std::ofstream(drives_.root("e") / "a" / "virus.com") << test::eicar_text();
    std::ofstream(drives_.root("e") / "a" / "b" / "deep.com") << test::eicar_text();
    std::ofstream(drives_.root("e") / "clean.txt") << "bonjour";
  }
  const DriveScanOutcome outcome = scan(mount);

  EXPECT_FALSE(outcome.superseded);
  EXPECT_EQ(outcome.report.mount, mount);
  EXPECT_EQ(outcome.report.files_scanned, 2u);  // the file two folders down is not read
  EXPECT_EQ(outcome.report.threats_found, 1u);
  EXPECT_EQ(outcome.report.quarantined, 1u);
  EXPECT_EQ(outcome.report.error, std::nullopt);
  EXPECT_FALSE(fs::exists(drives_.root("e") / "a" / "virus.com"));
  EXPECT_EQ(quarantine_list().count, 1u);

  // The same label appears in the first progress event and in `scan_done`.
  const std::string label = "Analyse USB (" + mount + ")";
  ASSERT_GE(sink_.events.size(), 2u);
  EXPECT_EQ(sink_.events.front().payload,
            (Json{{"file", "Analyse de " + mount + "…"}, {"done", 0}, {"label", label}}));
  EXPECT_EQ(sink_.events.back().name, "scan_done");
  EXPECT_EQ(sink_.events.back().payload,
            (Json{{"files", 2}, {"threats", 1}, {"unread", 0}, {"label", label}}));

  const std::vector<HistoryEvent> history = history_load();
  ASSERT_EQ(history.size(), 2u);  // newest first: the scan after its threat
  EXPECT_EQ(history[1].etype, "Menaces");
  EXPECT_EQ(history[0].title, "Analyse USB terminée");
  EXPECT_EQ(history[0].detail, mount + " · 2 fichiers · 1 menace");
  EXPECT_EQ(history[0].status, "Menaces détectées");
  EXPECT_EQ(history[0].files, 2u);
  EXPECT_EQ(history[0].threats, 1u);
}

// Two threats, of which the quarantine refuses the one it cannot delete.
TEST_F(DriveScan, AFileTheQuarantineRefusesIsCountedButNotQuarantined) {
  const std::string mount = drives_.plug("e");
  const fs::path kept = drives_.root("e") / "kept.com";
  std::ofstream(drives_.root("e") / "taken.com") << test::eicar_text();
  std::ofstream(kept) << test::eicar_text();
  // The immutable attribute makes the quarantine unable to delete `kept`. Some file systems lack
  // the attribute, so the test skips there.
  const test::ImmutableFile locked(kept);
  if (!locked.applied()) GTEST_SKIP() << "no immutable attribute on this file system";

  const DriveScanOutcome outcome = scan(mount);

  EXPECT_EQ(outcome.report.threats_found, 2u);
  EXPECT_EQ(outcome.report.quarantined, 1u);
  EXPECT_TRUE(fs::exists(kept));
  EXPECT_EQ(quarantine_list().count, 1u);
  int threat_events = 0;
  // Only the quarantined threat gets a "Menaces" history entry, so two found with one quarantined
  // gives one entry.
  for (const HistoryEvent& event : history_load()) threat_events += event.etype == "Menaces";
  EXPECT_EQ(threat_events, 1);
}

// Only the head of a file is matched: what lies past 32 MiB is never read.
TEST_F(DriveScan, ReadsTheFirst32MiBOfAFile) {
  constexpr std::uint64_t kMiB = 1024 * 1024;
  const std::string mount = drives_.plug("e");
  const std::string eicar = test::eicar_text();
  // `inside.bin` ends exactly at the 32 MiB mark, `beyond.bin` begins one byte past it, and
  // `far.bin` begins at 48 MiB. All three count as scanned, but only the first is matched and
  // removed.
  write_at_offset(drives_.root("e") / "inside.bin", 32 * kMiB - eicar.size(), eicar);
  write_at_offset(drives_.root("e") / "beyond.bin", 32 * kMiB + 1, eicar);
  write_at_offset(drives_.root("e") / "far.bin", 48 * kMiB, eicar);

  const DriveScanOutcome outcome = scan(mount);

  EXPECT_EQ(outcome.report.files_scanned, 3u);
  EXPECT_EQ(outcome.report.threats_found, 1u);
  EXPECT_FALSE(fs::exists(drives_.root("e") / "inside.bin"));
  EXPECT_TRUE(fs::exists(drives_.root("e") / "beyond.bin"));
  EXPECT_TRUE(fs::exists(drives_.root("e") / "far.bin"));
}

// A mount point that is not UTF-8 beside its twin whose text holds U+FFFD.
TEST_F(DriveScan, AKeyScansItsOwnDriveAndNotItsTwin) {
  // The first name holds byte 0xe9, which is not UTF-8. The second holds the UTF-8 bytes of
  // U+FFFD, which is how the first is shown.
  const std::string odd = drives_.plug("caf\xe9");
  const std::string twin = drives_.plug("caf\xef\xbf\xbd");
  std::ofstream(fs::path(odd) / "virus.com") << test::eicar_text();
  std::ofstream(fs::path(twin) / "clean.txt") << "bonjour";

  // The hex key carries the raw bytes, so the non-UTF-8 drive is the one scanned; no sink is
  // given.
  const UsbScanReport report = scan_usb_drive_command(nullptr, drive_key(odd));

  EXPECT_EQ(report.error, std::nullopt);
  EXPECT_EQ(report.threats_found, 1u);
  EXPECT_EQ(report.mount, twin);  // the text of both

  EXPECT_FALSE(fs::exists(fs::path(odd) / "virus.com"));
  // History records the shown text, not the raw bytes.
  EXPECT_EQ(history_load().at(0).detail, report.mount + " · 1 fichier · 1 menace");
}

// Stops the scan as the stop button would, at its first event.
class CancellingSink : public test::RecordingSink {
 public:
  // Each event bumps `scan_generation` after it is recorded. The scan takes this as a newer scan
  // and stops, so only its first event is seen.
  void emit(std::string_view event, const Json& payload) override {
    RecordingSink::emit(event, payload);
    scan_generation.fetch_add(1);
  }
};

TEST_F(DriveScan, ACancelLeavesOutTheDrivesScanDone) {
  const std::string mount = drives_.plug("e");
  std::ofstream(drives_.root("e") / "clean.txt") << "bonjour";
  CancellingSink sink;
  // Run as a command rather than as the watcher.
  const DriveScanOutcome outcome =
      scan_usb_drive(sink, scan_target_of(mount), DriveScanCaller::command);
  EXPECT_TRUE(outcome.superseded);
  EXPECT_EQ(names(sink.events), std::vector<std::string>{"scan_progress"});
  EXPECT_EQ(outcome.report.error, std::nullopt);
  EXPECT_EQ(history_load().size(), 1u);  // a stopped scan still records itself
}

TEST_F(DriveScan, AnEngineErrorGivesZeroCountsAndNoHistory) {
  // "gone" was never plugged, so this path does not exist.
  const std::string missing = (drives_.root("gone") / "missing").string();
  const DriveScanOutcome outcome = scan(missing);
  ASSERT_TRUE(outcome.report.error);
  EXPECT_EQ(outcome.report.files_scanned, 0u);
  EXPECT_TRUE(history_load().empty());
  EXPECT_EQ(sink_.events.back().name, "scan_done");
}

// With no threats the status is "Réussi" and the threat count reads "0 menace".
TEST(UsbScanHistoryEvent, SaysSucceededWithoutThreats) {
  ScanSummary summary;
  summary.files_scanned = 152;
  const HistoryEvent event = usb_scan_history_event("E:\\", summary);
  EXPECT_EQ(event.detail, "E:\\ · 152 fichiers · 0 menace");
  EXPECT_EQ(event.status, "Réussi");
}

}  // namespace
}  // namespace talvo
