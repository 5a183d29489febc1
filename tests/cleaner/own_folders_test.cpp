// The cleaner never takes what the program keeps: a temporary folder that is,
// or holds, the data folder leaves the data folder, the quarantine and the
// executable's folder whole.

#include <algorithm>

#include <gtest/gtest.h>

#include "cleaner/folder_cleaning.h"
#include "cleaner/temp_files.h"
#include "kit/case_name.h"
#include "kit/cleaner_fixture.h"
#include "kit/environment.h"
#include "kit/system_rows_shadow.h"
#include "platform/proc/process_table.h"
#include "platform/run/process_runner.h"
#include "store/data_folder.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;
using test::entries_below;

const std::set<std::string> kDataFolderEntries = {
    "quarantine.key",        "settings.json",
    "history.json",          "quarantine",
    "quarantine/index.json", "quarantine/0123456789abcdef.qbin",
    "quarantine/index.lock", "startup.log",
};

struct PlaceCase {
  std::string name;
  std::string local;  // LOCALAPPDATA, relative to the test folder
  std::string temp;   // TEMP, likewise
  std::set<std::string> left_in_temp;
};

void PrintTo(const PlaceCase& c, std::ostream* out) {
  *out << c.name;
}

class DataFolderInTemp : public test::CleanerTest, public testing::WithParamInterface<PlaceCase> {
 protected:
  void SetUp() override {
    for (const std::string& name : kDataFolderEntries) {
      if (name == "quarantine") continue;
      root.write(GetParam().local + "/TALVO/" + name, "kept: " + name);
    }
    root.write(GetParam().temp + "/junk.tmp", "junk");
    root.write(GetParam().temp + "/old/junk.tmp", "junk");
  }

  fs::path data() const { return at(GetParam().local) / "TALVO"; }

  test::ScopedEnvironment local_{"LOCALAPPDATA", at(GetParam().local).string()};
  test::ScopedEnvironment temp_{"TEMP", at(GetParam().temp).string()};
};

// Everything the data folder held is still there.
void expect_whole(const fs::path& data) {
  const std::set<std::string> left = entries_below(data);
  EXPECT_TRUE(std::includes(left.begin(), left.end(), kDataFolderEntries.begin(),
                            kDataFolderEntries.end()));
}

TEST_P(DataFolderInTemp, TheCleanerLeavesItWhole) {
  const CleanReport report = clean_folders(false).value();
  expect_whole(data());
  EXPECT_EQ(test::read_file(data() / "quarantine.key"), "kept: quarantine.key");
  EXPECT_EQ(entries_below(at(GetParam().temp)), GetParam().left_in_temp);
  if (GetParam().temp == GetParam().local + "/TALVO") {
    EXPECT_EQ(report.folders, std::vector<std::string>{}) << "the data folder is not cleaned";
  }
}

TEST_P(DataFolderInTemp, TheTemporaryFilesCleaningLeavesItWhole) {
  (void)clean_temp_files().value();
  expect_whole(data());
}

// The data folder's own rows (CrashDumps, ...) lie beside it and are cleaned.
INSTANTIATE_TEST_SUITE_P(
    Places, DataFolderInTemp,
    testing::Values(PlaceCase{"TempIsTheDataFolder", "local", "local/TALVO",
                              []() {
                                std::set<std::string> all = kDataFolderEntries;
                                all.insert({"junk.tmp", "old", "old/junk.tmp"});
                                return all;
                              }()},
                    PlaceCase{"TempIsItsParent", "tmp", "tmp",
                              []() {
                                std::set<std::string> kept = {"TALVO"};
                                for (const std::string& name : kDataFolderEntries)
                                  kept.insert("TALVO/" + name);
                                return kept;
                              }()},
                    PlaceCase{
                        "TempHoldsItFurtherDown", "tmp/xdg/share", "tmp",
                        []() {
                          std::set<std::string> kept = {"xdg", "xdg/share", "xdg/share/TALVO"};
                          for (const std::string& name : kDataFolderEntries) {
                            kept.insert("xdg/share/TALVO/" + name);
                          }
                          return kept;
                        }()}),
    test::CaseName());

class ProgramInTemp : public test::CleanerTest {};

// An elevated worker cleans with its own environment: the data folder of the
// user who asked for it, met in the cleaned folder, stays too.
TEST_F(ProgramInTemp, AnotherDataFolderOfTheProgramMetThereStays) {
  root.write("temp/xdg/share/TALVO/quarantine.key", "key");
  root.write("temp/xdg/share/TALVO/settings.json", "{}");
  root.write("temp/xdg/other/TALVO/quarantine/index.json", "[]");
  root.write("temp/cache/TALVO/not-ours.tmp", "a folder of that name only");
  (void)clean_folders(false).value();
  EXPECT_EQ(entries_below(temp()),
            (std::set<std::string>{
                "xdg", "xdg/share", "xdg/share/TALVO", "xdg/share/TALVO/quarantine.key",
                "xdg/share/TALVO/settings.json", "xdg/other", "xdg/other/TALVO",
                "xdg/other/TALVO/quarantine", "xdg/other/TALVO/quarantine/index.json"}));
}

// A private result folder as the program makes one for its worker.
fs::path worker_result(const test::TempFolder& root) {
  const fs::path folder = root / "result" / "talvo-worker-Ab12Cd";
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::owner_all);
  return folder / "talvo-clean-1.json";
}

// The program copied into the temporary folder cleans that folder as its
// worker: the folder it runs from stays, with the program in it, and is not
// even looked into (with the system's clock, every file here is fresh and
// would count as locked).
TEST_F(ProgramInTemp, TheRunningProgramsFolderStays) {
  const test::SystemRowsShadow shadow;
  ASSERT_TRUE(shadow.ready() || platform::own_user_id() != 0);
  fs::create_directories(temp() / "bin");
  fs::copy_file(TALVO_PROGRAM_PATH, temp() / "bin" / "talvo");
  fs::permissions(temp() / "bin" / "talvo", fs::perms::owner_all);
  root.write("temp/bin/beside.txt", "in the program's folder");
  root.write("temp/junk.tmp", "junk");

  const fs::path result = worker_result(root);
  const auto ran = platform::run_process((temp() / "bin" / "talvo").string(),
                                         {"--elevated-clean", result.string()});
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_EQ(ran->exit_code, 0) << ran->standard_error;
  EXPECT_EQ(entries_below(temp()),
            (std::set<std::string>{"bin", "bin/talvo", "bin/beside.txt", "junk.tmp"}));
  const auto report = clean_report_from_text(test::read_file(result));
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ(report->locked, 1u) << "junk.tmp only";
}

}  // namespace
}  // namespace talvo
