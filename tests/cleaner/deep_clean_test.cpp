#include "cleaner/deep_clean.h"

#include <gtest/gtest.h>

#include "cleaner_fixture.h"
#include "deep_clean_worker.h"
#include "kit/case_name.h"
#include "platform/process_id.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kReport =
    R"({"files_deleted":1,"dirs_deleted":2,"bytes_freed":3,"locked":4,"scheduled_reboot":0,)";

struct WorkerCase {
  std::string name;
  bool launch_succeeded;
  std::optional<std::string> text;
  bool accepted;
};

void PrintTo(const WorkerCase& c, std::ostream* out) {
  *out << c.name;
}

class WorkerReport : public testing::TestWithParam<WorkerCase> {};

TEST_P(WorkerReport, IsTakenOnlyWhenReadAndTheLaunchOrTheReportSaysElevated) {
  const std::optional<CleanReport> report = accepted_worker_report(
      {.launch_succeeded = GetParam().launch_succeeded, .result_text = GetParam().text});
  EXPECT_EQ(report.has_value(), GetParam().accepted);
}

const std::string kPlain = std::string(kReport) + R"("elevated":false,"folders":["/t"]})";
const std::string kElevated = std::string(kReport) + R"("elevated":true,"folders":["/t"]})";

INSTANTIATE_TEST_SUITE_P(
    Outcomes, WorkerReport,
    testing::Values(
        WorkerCase{"LaunchedReport", true, kPlain, true},
        WorkerCase{"FailedLaunchNotElevated", false, kPlain, false},
        WorkerCase{"FailedLaunchButElevated", false, kElevated, true},
        WorkerCase{"NoFile", true, std::nullopt, false}, WorkerCase{"EmptyFile", true, "", false},
        WorkerCase{"WithoutFolders", true, std::string(kReport) + R"("elevated":true})", false},
        WorkerCase{"SecondValue", true, kElevated + " {}", false},
        WorkerCase{"WhiteSpaceAround", true, " \r\n\t" + kElevated + "\n", true},
        WorkerCase{"UnknownKeySkipped", true, R"({"extra":[1],)" + kElevated.substr(1), true},
        WorkerCase{"NegativeCount", true, R"({"files_deleted":-1)" + kElevated.substr(18), false}),
    test::CaseName());

TEST(WorkerArguments, QuoteTheResultPathForTheScript) {
  EXPECT_EQ(clean_worker_arguments("/tmp/l'x/talvo-clean-7.json"),
            "'--elevated-clean','\"/tmp/l''x/talvo-clean-7.json\"'");
}

// A deep clean through the stand-in PowerShell. A granted elevation starts this
// test program as the worker (see worker_main.cpp); the worker has a stand-in
// of its own, which makes it an administrator unless a test says otherwise.
class DeepClean : public test::CleanerTest {
 protected:
  DeepClean() {
    root.write("temp/a", "aaa");
    root.write("temp/sub/b", "bb");
    root.write("win/Temp/w", "w");
  }

  void grant_elevation() {
    standin.answer("powershell", {.match = "Start-Process", .start_process = true});
  }
  void make_worker_administrator() {
    worker_standin.answer("powershell", {.stdout_bytes = "True\r\n", .match = "IsInRole"});
  }

  std::vector<std::vector<std::string>> scripts() const { return standin.calls("powershell"); }

  test::Standin worker_standin;
  // The worker's stand-in was made last; the test's own answers this process.
  test::ScopedEnvironment own_standin{"TALVO_STANDIN_DIR",
                                      standin.program_folder().parent_path().string()};
  test::ScopedEnvironment worker_variable{test::kWorkerStandinVariable,
                                          worker_standin.program_folder().parent_path().string()};
  test::ScopedEnvironment windows{"WINDIR", at("win").string()};
};

TEST_F(DeepClean, GrantedElevationAnswersTheWorkersReportAndLeavesNoResultFile) {
  grant_elevation();
  make_worker_administrator();

  const CleanReport report = clean_deep();

  EXPECT_EQ(report, (CleanReport{.files_deleted = 3,
                                 .dirs_deleted = 1,
                                 .bytes_freed = 6,
                                 .elevated = true,
                                 .folders = {temp().string(), at("win/Temp").string()}}));
  EXPECT_TRUE(fs::is_empty(temp()));
  EXPECT_TRUE(fs::is_empty(at("win/Temp")));

  const auto calls = scripts();
  ASSERT_EQ(calls.size(), 2u);  // the administrator test, then the elevation
  const std::string& script = calls[1].back();
  EXPECT_TRUE(script.starts_with("$p = Start-Process -FilePath '")) << script;
  EXPECT_NE(
      script.find("-ArgumentList '--elevated-clean','\"" + temp().string() + "/talvo-worker-"),
      std::string::npos)
      << script;
  EXPECT_TRUE(script.ends_with("/talvo-clean-" + std::to_string(platform::current_process_id()) +
                               ".json\"' -Verb RunAs -Wait -PassThru -WindowStyle Hidden; "
                               "exit $p.ExitCode"))
      << script;
  EXPECT_EQ(worker_standin.calls("powershell").size(), 1u);
}

TEST_F(DeepClean, AWorkerWithoutRightsIsStillTakenWhenItsLaunchSucceeded) {
  grant_elevation();
  const CleanReport report = clean_deep();
  EXPECT_FALSE(report.elevated);
  EXPECT_EQ(report.folders, std::vector<std::string>{temp().string()});
  EXPECT_EQ(report.files_deleted, 2u);
  // The report came from the worker: this process cleaned nothing itself.
  EXPECT_EQ(scripts().size(), 2u);
  EXPECT_EQ(worker_standin.calls("powershell").size(), 1u);
  EXPECT_TRUE(fs::exists(at("win/Temp/w")));
}

TEST_F(DeepClean, RefusedElevationCleansTheUsersFoldersHereAndLeavesNoResultFile) {
  standin.answer("powershell", {.stderr_bytes = "L’opération a été annulée par l’utilisateur.",
                                .exit_code = 1,
                                .match = "Start-Process"});
  make_worker_administrator();

  const CleanReport report = clean_deep();

  EXPECT_EQ(report, (CleanReport{.files_deleted = 2,
                                 .dirs_deleted = 1,
                                 .bytes_freed = 5,
                                 .elevated = false,
                                 .folders = {temp().string()}}));
  EXPECT_TRUE(fs::is_empty(temp()));
  EXPECT_TRUE(fs::exists(at("win/Temp/w")));
  EXPECT_TRUE(worker_standin.calls("powershell").empty());
  EXPECT_EQ(scripts().size(), 3u);  // administrator test, elevation, administrator test
}

TEST_F(DeepClean, AnAdministratorCleansTheSystemRowsInItsOwnProcess) {
  be_administrator();
  const CleanReport report = clean_deep();
  EXPECT_TRUE(report.elevated);
  EXPECT_EQ(report.folders, (std::vector<std::string>{temp().string(), at("win/Temp").string()}));
  for (const auto& call : scripts()) {
    EXPECT_EQ(call.back().find("Start-Process"), std::string::npos);
  }
}

}  // namespace
}  // namespace talvo
