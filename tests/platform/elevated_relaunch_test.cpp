#include "platform/elevated_relaunch.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "kit/environment.h"
#include "kit/standin.h"
#include "kit/temp_folder.h"
#include "platform/executable_path.h"
#include "platform/process_table.h"

namespace talvo::platform {
namespace {

namespace fs = std::filesystem;

// Set only for the relaunched copy, and read by `ElevatedWorkerChild`.
constexpr const char* kResultPathVariable = "TALVO_TEST_WORKER_RESULT";

// Played by this test program when the stand-in "elevates" it.
TEST(ElevatedWorkerChild, WritesItsResult) {
  // Unset in an ordinary run, so the child test skips there.
  const char* path = std::getenv(kResultPathVariable);
  if (path == nullptr) GTEST_SKIP() << "only run as the elevated copy";
  // The path arrives wrapped in the double quotes added in `arguments`.
  write_worker_result(without_surrounding_quotes(path), R"({"ok":true})");
}

class ElevatedRelaunch : public testing::Test {
 protected:
  // The argument list asks the elevated copy (this program) to run the test above.
  std::string arguments(const std::string& result_path) {
    // Records the path `run_elevated_worker` chose and exports it quoted, then returns the filter
    // as a single-quoted argument list.
    seen_path_ = result_path;
    result_variable_.emplace(kResultPathVariable, "\"" + result_path + "\"");
    return "'--gtest_filter=ElevatedWorkerChild.*'";
  }

  bool temp_is_empty() const { return fs::is_empty(temp_.path()); }

  test::TempFolder temp_;
  // Members are built in declaration order, and that comment relies on it.
  test::Standin standin_;  // made before TEMP points into temp_
  test::ScopedEnvironment temp_variable_{"TEMP", temp_.path().string()};
  std::string seen_path_;
  std::optional<test::ScopedEnvironment> result_variable_;
};

TEST_F(ElevatedRelaunch, AGrantedElevationGivesTheWorkersResultAndLeavesNothing) {
  standin_.answer("powershell", {.start_process = true});
  const auto outcome = run_elevated_worker(
      "talvo-test-", [this](const std::string& path) { return arguments(path); });
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_TRUE(outcome->launch_succeeded);
  EXPECT_EQ(outcome->result_text, R"({"ok":true})");
  // The result lay in a folder of its own, named as the tool wants.
  const fs::path result(seen_path_);
  // The file is named by prefix and process id, and sits in a folder of its own directly under
  // TEMP.
  EXPECT_EQ(result.filename(), "talvo-test-" + std::to_string(own_process_id()) + ".json");
  EXPECT_EQ(result.parent_path().parent_path(), temp_.path());
  // Both the file and its folder are gone afterwards.
  EXPECT_TRUE(temp_is_empty());

  const auto calls = standin_.calls("powershell");
  ASSERT_EQ(calls.size(), 1u);
  // The script is the last argument, and the argument list goes in unchanged.
  EXPECT_EQ(calls[0].back(), start_process_script(executable_path()->native(),
                                                  "'--gtest_filter=ElevatedWorkerChild.*'"));
}

TEST_F(ElevatedRelaunch, ARefusedElevationGivesNoResult) {
  // A refusal still returns an outcome, not an error, with no result text.
  standin_.answer("powershell", {.stderr_bytes = "annulé par l’utilisateur", .exit_code = 1});
  const auto outcome = run_elevated_worker(
      "talvo-test-", [this](const std::string& path) { return arguments(path); });
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_FALSE(outcome->launch_succeeded);
  EXPECT_EQ(outcome->result_text, std::nullopt);
  EXPECT_TRUE(temp_is_empty());
}

TEST(ElevatedWorkerResult, IsGivenToTheUserWhoMadeItsFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root writes for another user";
  test::TempFolder temp;
  const fs::path folder = temp / "talvo-worker-test";
  fs::create_directory(folder);
  // The folder belongs to uid/gid 1000, and the result must take that owner with mode 0600.
  ASSERT_EQ(::chown(folder.c_str(), 1000, 1000), 0);
  write_worker_result((folder / "r.json").native(), R"({"ok":true})");
  struct stat info {};
  ASSERT_EQ(::stat((folder / "r.json").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 1000u);
  EXPECT_EQ(info.st_gid, 1000u);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(StartProcessScript, QuotesTheExecutableAndKeepsTheArgumentList) {
  // The single quote in the path is doubled inside PowerShell's single-quoted string, and the
  // argument list is copied as is.
  EXPECT_EQ(start_process_script("/opt/l'app/talvo", "'--x','\"/tmp/r.json\"'"),
            "$p = Start-Process -FilePath '/opt/l''app/talvo' -ArgumentList "
            "'--x','\"/tmp/r.json\"' -Verb RunAs -Wait -PassThru -WindowStyle Hidden; "
            "exit $p.ExitCode");
}

// A symlink already sitting at the result path must not be followed, so its target keeps "keep".
TEST(WorkerResult, IsCreatedExclusivelyAndNeverThroughALink) {
  const test::TempFolder folder;
  folder.write("target", "keep");
  fs::create_symlink(folder / "target", folder / "result.json");
  write_worker_result(folder / "result.json", "new");
  EXPECT_EQ(test::read_file(folder / "target"), "keep");

  // A new file gets owner read and write only.
  write_worker_result(folder / "fresh.json", "text");
  EXPECT_EQ(test::read_file(folder / "fresh.json"), "text");
  EXPECT_EQ(fs::status(folder / "fresh.json").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST(WorkerResult, PathArgumentLosesItsSurroundingQuotes) {
  // Both leading quotes and the trailing one are dropped, while the inner quote stays. A path
  // without quotes is unchanged, and a pair of quotes alone gives an empty string.
  EXPECT_EQ(without_surrounding_quotes("\"\"/tmp/a\"b.json\""), "/tmp/a\"b.json");
  EXPECT_EQ(without_surrounding_quotes("/tmp/a"), "/tmp/a");
  EXPECT_EQ(without_surrounding_quotes("\"\""), "");
}

}  // namespace
}  // namespace talvo::platform
