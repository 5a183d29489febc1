#include "drives/drive_scan.h"

#include <gtest/gtest.h>

#include <fstream>

#include "../engine/recording_sink.h"
#include "../engine/sample_text.h"
#include "drive_fixture.h"
#include "engine/scan_generation.h"
#include "quarantine/quarantine_list.h"
#include "quarantine/quarantine_store.h"
#include "store/history.h"

namespace talvo {
namespace {

class DriveScan : public testing::Test {
 protected:
  void SetUp() override {
    history_clear();
    quarantine_clear_all();
  }

  test::DriveFixture drives_;
  test::RecordingSink sink_;
};

std::vector<std::string> names(const std::vector<test::RecordedEvent>& events) {
  std::vector<std::string> out;
  for (const auto& event : events) out.push_back(event.name);
  return out;
}

TEST_F(DriveScan, AnInfectedFileIsQuarantinedLoggedAndReportedInOrder) {
  const std::string mount = drives_.plug("e", test::kUsbKey);
  std::filesystem::create_directories(drives_.root("e") / "a" / "b");
  {
    std::ofstream(drives_.root("e") / "a" / "virus.com") << test::eicar_text();
    std::ofstream(drives_.root("e") / "a" / "b" / "deep.com") << test::eicar_text();
    std::ofstream(drives_.root("e") / "clean.txt") << "bonjour";
  }
  const DriveScanOutcome outcome = scan_usb_drive(sink_, mount, DriveScanCaller::watcher);

  EXPECT_FALSE(outcome.superseded);
  EXPECT_EQ(outcome.report.mount, mount);
  EXPECT_EQ(outcome.report.files_scanned, 2u);  // the file two folders down is not read
  EXPECT_EQ(outcome.report.threats_found, 1u);
  EXPECT_EQ(outcome.report.quarantined, 1u);
  EXPECT_EQ(outcome.report.error, std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(drives_.root("e") / "a" / "virus.com"));
  EXPECT_EQ(quarantine_list().count, 1u);

  const std::string label = "Analyse USB (" + mount + ")";
  ASSERT_GE(sink_.events.size(), 2u);
  EXPECT_EQ(sink_.events.front().payload,
            (Json{{"file", "Analyse de " + mount + "…"}, {"done", 0}, {"label", label}}));
  EXPECT_EQ(sink_.events.back().name, "scan_done");
  EXPECT_EQ(sink_.events.back().payload, (Json{{"files", 2}, {"threats", 1}, {"label", label}}));

  const std::vector<HistoryEvent> history = history_load();
  ASSERT_EQ(history.size(), 2u);  // newest first: the scan after its threat
  EXPECT_EQ(history[1].etype, "Menaces");
  EXPECT_EQ(history[0].title, "Analyse USB terminée");
  EXPECT_EQ(history[0].detail, mount + " · 2 fichiers · 1 menace(s)");
  EXPECT_EQ(history[0].status, "Menaces détectées");
  EXPECT_EQ(history[0].files, 2u);
  EXPECT_EQ(history[0].threats, 1u);
}

// Stops the scan as the stop button would, at its first event.
class CancellingSink : public test::RecordingSink {
 public:
  void emit(std::string_view event, const Json& payload) override {
    RecordingSink::emit(event, payload);
    scan_generation.fetch_add(1);
  }
};

TEST_F(DriveScan, ACancelLeavesOutTheDrivesScanDone) {
  const std::string mount = drives_.plug("e", test::kUsbKey);
  std::ofstream(drives_.root("e") / "clean.txt") << "bonjour";
  CancellingSink sink;
  const DriveScanOutcome outcome = scan_usb_drive(sink, mount, DriveScanCaller::command);
  EXPECT_TRUE(outcome.superseded);
  EXPECT_EQ(names(sink.events), std::vector<std::string>{"scan_progress"});
  EXPECT_EQ(outcome.report.error, std::nullopt);
  EXPECT_EQ(history_load().size(), 1u);  // a stopped scan still records itself
}

TEST_F(DriveScan, AnEngineErrorGivesZeroCountsAndNoHistory) {
  const std::string missing = (drives_.root("gone")).string();
  const DriveScanOutcome outcome = scan_usb_drive(sink_, missing, DriveScanCaller::command);
  ASSERT_TRUE(outcome.report.error);
  EXPECT_EQ(outcome.report.files_scanned, 0u);
  EXPECT_TRUE(history_load().empty());
  EXPECT_EQ(sink_.events.back().name, "scan_done");
}

TEST(UsbScanHistoryEvent, SaysSucceededWithoutThreats) {
  ScanSummary summary;
  summary.files_scanned = 152;
  const HistoryEvent event = usb_scan_history_event("E:\\", summary);
  EXPECT_EQ(event.detail, "E:\\ · 152 fichiers · 0 menace(s)");
  EXPECT_EQ(event.status, "Réussi");
}

}  // namespace
}  // namespace talvo
