#include "cleaner/deep_clean.h"

#include <gtest/gtest.h>

#include "deep_clean_worker.h"
#include "kit/case_name.h"
#include "kit/cleaner_fixture.h"
#include "kit/standin.h"
#include "platform/proc/process_id.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;

// A report prefix left open, which each case completes with its "elevated" and "folders" fields.
constexpr std::string_view kReport =
    R"({"files_deleted":1,"dirs_deleted":2,"bytes_freed":3,"locked":4,"scheduled_reboot":0,)";

// launch_succeeded and text are what the elevated launch gave back. accepted says whether a report
// should come out.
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

// WithoutFolders is rejected, so "folders" is required, and trailing content after the object is
// rejected too. In NegativeCount, substr(18) drops exactly {"files_deleted":1, so only that count
// becomes -1. In UnknownKeySkipped, substr(1) drops the opening brace so the extra key comes
// first.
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

// Why a deep clean ran without rights, for each way its elevated copy failed.
TEST(ElevationCause, NamesWhatWentWrong) {
  using Outcome = std::expected<platform::ElevatedOutcome, std::string>;
  // An error string and a failure_reason are passed through unchanged. An outcome with no result
  // text gets the no-result message, and a launched worker whose text is "{}" gets the
  // unreadable-result message.
  const std::vector<std::pair<Outcome, std::string>> cases = {
      {std::unexpected("Le chemin de ce programme est inconnu"),
       "Le chemin de ce programme est inconnu"},
      {platform::ElevatedOutcome{.result_text = std::nullopt,
                                 .failure_reason = "la demande d’autorisation a été refusée"},
       "la demande d’autorisation a été refusée"},
      {platform::ElevatedOutcome{},
       "le programme lancé avec les droits administrateur n’a laissé aucun résultat"},
      {platform::ElevatedOutcome{.launch_succeeded = true, .result_text = "{}"},
       "le résultat du programme lancé avec les droits administrateur est illisible"},
  };
  for (const auto& [outcome, cause] : cases) EXPECT_EQ(elevation_cause(outcome), cause);
}

class WorkerArguments : public test::CleanerTest {
 protected:
  // With these two unset, neither variable appears in the expected argument list.
  test::ScopedEnvironment config_{"XDG_CONFIG_HOME", std::nullopt};
  test::ScopedEnvironment cache_{"XDG_CACHE_HOME", std::nullopt};
};

// pkexec gives the worker root's environment: the user's folders travel along.
TEST_F(WorkerArguments, GiveTheResultPathAsItIsAndWhereTheUsersFoldersAre) {
  // The result path is passed as one argument, quotes and spaces untouched. It is followed by
  // NAME=value for HOME, TEMP, TMPDIR, LOCALAPPDATA and XDG_DATA_HOME, in that order.
  EXPECT_EQ(
      clean_worker_arguments("/tmp/l'x \"y\"/talvo-clean-7.json"),
      (std::vector<std::string>{
          "--elevated-clean", "/tmp/l'x \"y\"/talvo-clean-7.json", "HOME=" + at("home").string(),
          "TEMP=" + temp().string(), "TMPDIR=" + at("tmpdir").string(),
          "LOCALAPPDATA=" + at("local").string(), "XDG_DATA_HOME=" + at("data").string()}));
}

// A deep clean through the stand-in pkexec. A granted elevation starts this
// test program as the worker (see worker_main.cpp) in pkexec's environment; as
// the tests run as root, the worker is an administrator unless a test says
// otherwise.
class DeepClean : public test::CleanerTest {
 protected:
  // The temp folder holds 3 + 2 bytes in two files and one subfolder, and the host folder holds 1
  // byte. A full clean is therefore 3 files, 6 bytes and 1 folder, and a user-only clean is 2
  // files and 5 bytes.
  DeepClean() {
    root.write("temp/a", "aaa");
    root.write("temp/sub/b", "bb");
    root.write("host/var/tmp/w", "w");
  }

  void grant_elevation() { standin.answer("pkexec", {.run_arguments = true}); }

  std::vector<std::vector<std::string>> elevations() const { return standin.calls("pkexec"); }
};

TEST_F(DeepClean, GrantedElevationAnswersTheWorkersReportAndLeavesNoResultFile) {
  grant_elevation();

  const CleanReport report = clean_deep().value();

  // The worker cleaned both seeded folders: a, sub/b and w, 3 + 2 + 1 bytes, plus the folder sub.
  EXPECT_EQ(report, (CleanReport{.files_deleted = 3,
                                 .dirs_deleted = 1,
                                 .bytes_freed = 6,
                                 .elevated = true,
                                 .folders = {temp().string(), at("host/var/tmp").string()}}));
  EXPECT_TRUE(fs::is_empty(temp()));
  EXPECT_TRUE(fs::is_empty(at("host/var/tmp")));

  const auto calls = elevations();
  ASSERT_EQ(calls.size(), 1u);
  // The program, the switch and the result path must all be present before they are indexed.
  ASSERT_GE(calls[0].size(), 3u);
  EXPECT_EQ(calls[0][1], "--elevated-clean");
  const fs::path result(calls[0][2]);
  // The result file carries this process's id and lies in a talvo-worker-* folder placed directly
  // in TEMP.
  EXPECT_EQ(result.filename(),
            "talvo-clean-" + std::to_string(platform::current_process_id()) + ".json");
  EXPECT_TRUE(result.parent_path().filename().string().starts_with("talvo-worker-")) << result;
  EXPECT_EQ(result.parent_path().parent_path(), temp());
}

TEST_F(DeepClean, AWorkerWithoutRightsIsStillTakenWhenItsLaunchSucceeded) {
  grant_elevation();
  // The worker runs without administrator rights. Its report is still taken because the launch
  // succeeded, but it covers only the temp folder's two files, and host /var/tmp stays.
  const test::ScopedEnvironment worker_rights(test::kWorkerNotAdministratorVariable, "1");
  const CleanReport report = clean_deep().value();
  EXPECT_FALSE(report.elevated);
  EXPECT_EQ(report.elevation_failure,
            "le programme lancé par pkexec n’a pas reçu les droits administrateur");
  EXPECT_EQ(report.folders, std::vector<std::string>{temp().string()});
  EXPECT_EQ(report.files_deleted, 2u);
  EXPECT_EQ(elevations().size(), 1u);
  EXPECT_TRUE(fs::exists(at("host/var/tmp/w")));
}

TEST_F(DeepClean, RefusedElevationCleansTheUsersFoldersHereAndLeavesNoResultFile) {
  standin.answer("pkexec", {.stderr_bytes = "Error executing command as another user: Request "
                                            "dismissed\n",
                            .exit_code = 126});

  const CleanReport report = clean_deep().value();

  EXPECT_EQ(report, (CleanReport{.files_deleted = 2,
                                 .dirs_deleted = 1,
                                 .bytes_freed = 5,
                                 .elevated = false,
                                 .folders = {temp().string()},
                                 .elevation_failure = "la demande d’autorisation a été refusée"}));
  EXPECT_TRUE(fs::is_empty(temp()));
  EXPECT_TRUE(fs::exists(at("host/var/tmp/w")));
  EXPECT_EQ(elevations().size(), 1u);
}

TEST_F(DeepClean, WithoutPkexecTheUsersFoldersAreCleanedHere) {
  // pkexec is taken from the system's program folders only: none holds it.
  const test::ScopedSystemProgramFolders no_system_folders({});
  const CleanReport report = clean_deep().value();
  EXPECT_FALSE(report.elevated);
  EXPECT_TRUE(report.elevation_failure.starts_with("pkexec est introuvable"))
      << report.elevation_failure;
  EXPECT_EQ(report.folders, std::vector<std::string>{temp().string()});
  EXPECT_TRUE(fs::is_empty(temp()));
  EXPECT_TRUE(fs::exists(at("host/var/tmp/w")));
}

TEST_F(DeepClean, AnAdministratorCleansTheSystemRowsInItsOwnProcess) {
  // As administrator, no pkexec call is made and both rows are cleaned in this process.
  be_administrator();
  const CleanReport report = clean_deep().value();
  EXPECT_TRUE(report.elevated);
  EXPECT_EQ(report.folders,
            (std::vector<std::string>{temp().string(), at("host/var/tmp").string()}));
  EXPECT_TRUE(elevations().empty());
}

}  // namespace
}  // namespace talvo
