// What a scan keeps of each threat to act on it later, however deep it lies,
// and that no failing step after the walk keeps a threat out of quarantine.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/headless_application.h"
#include "engine/scan_driver.h"
#include "engine/scan_engine.h"
#include "kit/case_name.h"
#include "kit/sample_text.h"
#include "kit/temp_folder.h"
#include "platform/files/file_identity.h"
#include "quarantine/quarantine_list.h"
#include "quarantine/quarantine_store.h"
#include "store/history.h"
#include "store/stats.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;
using platform::FoundFile;

FoundFile found_of(const fs::path& root, const std::string& below_root, const fs::path& file) {
  const std::optional<platform::FileIdentity> identity = platform::identity_of(file);
  EXPECT_TRUE(identity) << file;
  return {root.native(), below_root, identity ? identity->device : 0,
          identity ? identity->inode : 0};
}

FoundFile only_found(const ScanSummary& summary) {
  EXPECT_EQ(summary.results.size(), 1u);
  return summary.results.empty() ? FoundFile{} : summary.results[0].found;
}

TEST(FoundFiles, NameTheRootAsGivenTheBytesBelowItAndTheFileRead) {
  test::TempFolder tree;
  const fs::path file = tree.write("a/b\xFF/threat.txt", test::eicar_text());
  fs::create_directory_symlink(tree.path(), tree / "link");

  EXPECT_EQ(only_found(scan_path_silent(tree.path().native(), kUserScanReadCap)),
            found_of(tree.path(), "a/b\xFF/threat.txt", file));
  EXPECT_EQ(only_found(scan_path_silent(tree.path().native() + "/", kUserScanReadCap)),
            found_of(tree.path().native() + "/", "a/b\xFF/threat.txt", file));
  // A root given through a link keeps its text; the walk follows it there only.
  EXPECT_EQ(only_found(scan_path_silent((tree / "link").native(), kUserScanReadCap)),
            found_of(tree / "link", "a/b\xFF/threat.txt", file));
  // A file given directly is its own root.
  EXPECT_EQ(only_found(scan_path_silent(file.native(), kUserScanReadCap)),
            found_of(file, "", file));
}

// Made one folder at a time from the working folder: whole paths that long
// cannot be opened, so no file operation here takes one. Deeper too than the
// folders a walk keeps open, so that the walk must go back up through its
// own handles.
class ThreatBeyondPathMax : public testing::Test {
 protected:
  static constexpr int kLevels = 64;  // 71 bytes each: well past PATH_MAX

  void SetUp() override {
    const fs::path before = fs::current_path();
    fs::current_path(tree.path());
    const std::string folder(70, 'd');
    for (int level = 0; level < kLevels; ++level) {
      fs::create_directory(folder);
      fs::current_path(folder);
      below_root += folder + "/";
    }
    std::ofstream("threat.txt", std::ios::binary) << test::eicar_text();
    below_root += "threat.txt";
    identity = platform::identity_of("threat.txt").value_or(platform::FileIdentity{});
    fs::current_path(before);
  }

  void TearDown() override { (void)std::system(("rm -rf '" + tree.path().native() + "'").c_str()); }

  test::TempFolder tree;
  std::string below_root;
  platform::FileIdentity identity;
};

TEST_F(ThreatBeyondPathMax, IsFoundWithEveryNameBelowTheRoot) {
  const FoundFile found = only_found(scan_path_silent(tree.path().native(), kUserScanReadCap));
  EXPECT_EQ(found, (FoundFile{tree.path().native(), below_root, identity.device, identity.inode}));
  EXPECT_GT(found.below_root.size(), 4096u);
}

// The quarantine reaches the file through the folders the walk went down.
TEST_F(ThreatBeyondPathMax, IsQuarantinedByTheScan) {
  history_clear();
  quarantine_clear_all();
  const auto app = desktop::HeadlessApplication::create();
  app->add_window("main");
  const ScanSummary summary = path_scan_job(app->window("main"), tree.path().native());
  EXPECT_EQ(summary.threats_found, 1u);
  const QuarantineList list = quarantine_list();
  ASSERT_EQ(list.entries.size(), 1u);
  EXPECT_EQ(list.entries[0].file_name, "threat.txt");
  EXPECT_EQ(scan_path_silent(tree.path().native(), kUserScanReadCap).threats_found, 0u);
  quarantine_clear_all();
}

struct StepCase {
  std::string name;
  ScanStep failing;
  std::size_t quarantined;
  std::vector<std::string> history;  // titles, newest first
  std::uint64_t files_counted;
};

void PrintTo(const StepCase& c, std::ostream* out) {
  *out << c.name;
}

class FailingStep : public testing::TestWithParam<StepCase> {
 protected:
  void SetUp() override {
    history_clear();
    quarantine_clear_all();
    app->add_window("main");
  }
  void TearDown() override { quarantine_clear_all(); }

  test::TempFolder tree;
  std::shared_ptr<desktop::HeadlessApplication> app = desktop::HeadlessApplication::create();
};

TEST_P(FailingStep, LeavesEveryOtherStepToRun) {
  const fs::path first = tree.write("one.txt", test::eicar_text());
  const fs::path second = tree.write("two.txt", test::eicar_text());
  const Stats before = stats_load();

  ScanSummary summary;
  {
    const ScopedScanStepFailure failure(GetParam().failing);
    summary = path_scan_job(app->window("main"), tree.path().native());
  }

  EXPECT_EQ(summary.threats_found, 2u);
  EXPECT_EQ(quarantine_list().entries.size(), GetParam().quarantined);
  EXPECT_EQ(fs::exists(first) && fs::exists(second), GetParam().quarantined == 0);
  std::vector<std::string> titles;
  for (const HistoryEvent& event : history_load()) titles.push_back(event.title);
  EXPECT_EQ(titles, GetParam().history);
  EXPECT_EQ(stats_load().files_scanned - before.files_scanned, GetParam().files_counted);
  app->settle();
  ASSERT_FALSE(app->events().empty());
  EXPECT_EQ(app->events().back().payload,
            R"({"files":2,"threats":2,"unread":0,"label":"Analyse"})");
}

INSTANTIATE_TEST_SUITE_P(
    Steps, FailingStep,
    testing::Values(
        StepCase{"Statistics",
                 ScanStep::statistics,
                 2,
                 {"Analyse terminée", "Menace bloquée", "Menace bloquée"},
                 0},
        StepCase{"ThreatHistory", ScanStep::threat_history, 2, {"Analyse terminée"}, 2},
        StepCase{"ScanHistory", ScanStep::scan_history, 2, {"Menace bloquée", "Menace bloquée"}, 2},
        StepCase{"Quarantine",
                 ScanStep::quarantine,
                 0,
                 {"Analyse terminée", "Menace détectée", "Menace détectée"},
                 2}),
    test::CaseName());

}  // namespace
}  // namespace talvo
