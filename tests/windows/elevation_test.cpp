/*
 * Tests run_elevated_worker and the quoting helpers around it. The elevation tests relaunch this
 * same test program, filtered to ElevatedWorkerChild, through a Start-Process script. The child
 * finds its result path in an environment variable and writes a JSON result there, which the
 * parent reads back once the launch returns. The fixture points TEMP at a temporary folder, so the
 * tests can check that no result file is left behind. The table tests pin down how one argument is
 * quoted for a Windows command line, and how the whole list is then quoted again for PowerShell.
 */
#include "windows/elevation.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "kit/case_name.h"
#include "kit/environment.h"
#include "kit/standin.h"
#include "kit/temp_folder.h"
#include "platform/proc/executable_path.h"
#include "platform/proc/process_table.h"
#include "platform/run/worker_result_folder.h"

namespace talvo::windows {
namespace {

namespace fs = std::filesystem;

constexpr const char* kResultPathVariable = "TALVO_TEST_WORKER_RESULT";

// Played by this test program when the stand-in PowerShell "elevates" it.
TEST(ElevatedWorkerChild, WritesItsResult) {
  const char* path = std::getenv(kResultPathVariable);
  // In an ordinary run the variable is unset, so this case skips instead of writing anywhere.
  if (path == nullptr) GTEST_SKIP() << "only run as the elevated copy";
  (void)platform::run_worker_into_result(path, "talvo-test-",
                                         [] { return std::string(R"({"ok":true})"); });
}

class StartProcessElevation : public testing::Test {
 protected:
  platform::WorkerArguments child() {
    // Called with the result path that run_elevated_worker chose; it publishes that path through
    // the environment so the relaunched program inherits it, and returns the child's extra
    // arguments.
    return [this](const std::string& result_path) {
      result_variable_.emplace(kResultPathVariable, result_path);
      return std::vector<std::string>{"--gtest_filter=ElevatedWorkerChild.*"};
    };
  }

  test::TempFolder temp_;
  test::Standin standin_;  // made before TEMP points into temp_
  test::ScopedEnvironment temp_variable_{"TEMP", temp_.path().string()};
  std::optional<test::ScopedEnvironment> result_variable_;
};

TEST_F(StartProcessElevation, AGrantedElevationGivesTheWorkersResultAndLeavesNothing) {
  // The granted case: the start_process answer lets the child really run, so a real result comes
  // back.
  standin_.answer("powershell", {.start_process = true});
  const auto outcome = run_elevated_worker("talvo-test-", child());
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_TRUE(outcome->launch_succeeded);
  EXPECT_EQ(outcome->result_text, R"({"ok":true})");
  // The result file under TEMP must be gone once its text has been read.
  EXPECT_TRUE(fs::is_empty(temp_.path()));

  const auto calls = standin_.calls("powershell");
  ASSERT_EQ(calls.size(), 1u);
  // Only the filter argument is in the list, quoted as a PowerShell literal; the result path
  // reaches the child through the environment instead.
  EXPECT_EQ(calls[0].back(), start_process_script(platform::executable_path()->native(),
                                                  "'--gtest_filter=ElevatedWorkerChild.*'"));
}

TEST_F(StartProcessElevation, ARefusedElevationGivesNoResult) {
  // A failing exit code gives launch_succeeded false with no text, not an error of the outcome
  // itself.
  standin_.answer("powershell", {.stderr_bytes = "annulé par l’utilisateur", .exit_code = 1});
  const auto outcome = run_elevated_worker("talvo-test-", child());
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_FALSE(outcome->launch_succeeded);
  EXPECT_EQ(outcome->result_text, std::nullopt);
  EXPECT_TRUE(fs::is_empty(temp_.path()));
}

TEST(StartProcessScript, QuotesTheExecutableAndKeepsTheArgumentList) {
  // Only the file path is quoted by the builder; the argument list is inserted exactly as given,
  // and the script exits with the child's exit code.
  EXPECT_EQ(start_process_script("/opt/l'app/talvo", "'--x','\"/tmp/r.json\"'"),
            "$p = Start-Process -FilePath '/opt/l''app/talvo' -ArgumentList "
            "'--x','\"/tmp/r.json\"' -Verb RunAs -Wait -PassThru -WindowStyle Hidden; "
            "exit $p.ExitCode");
}

struct ArgumentCase {
  std::string name;
  std::string argument;
  std::string quoted;
};

void PrintTo(const ArgumentCase& c, std::ostream* out) {
  *out << c.name;
}

class CommandLineArgument : public testing::TestWithParam<ArgumentCase> {};

TEST_P(CommandLineArgument, ComesBackWholeFromTheRuntimesParser) {
  EXPECT_EQ(command_line_argument(GetParam().argument), GetParam().quoted);
}

// Quotes are added only for empty text or text holding a space or tab. A double quote gets a
// backslash, and backslashes just before a quote or before the closing quote are doubled; other
// backslashes stay. So a, two backslashes, a quote, b becomes a, four backslashes, an escaping
// backslash, the quote, b.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineArgument,
    testing::Values(ArgumentCase{"Plain", "stop", "stop"}, ArgumentCase{"Empty", "", "\"\""},
                    ArgumentCase{"Blank", "Acme Sync", "\"Acme Sync\""},
                    ArgumentCase{"Tab", "a\tb", "\"a\tb\""},
                    ArgumentCase{"InnerQuote", "a\"b", "a\\\"b"},
                    ArgumentCase{"BackslashesBeforeQuote", "a\\\\\"b", "a\\\\\\\\\\\"b"},
                    ArgumentCase{"TrailingBackslashQuoted", "C:\\a b\\", "\"C:\\a b\\\\\""},
                    ArgumentCase{"BackslashesElsewhere", "C:\\Temp\\r.json", "C:\\Temp\\r.json"}),
    test::CaseName());

TEST(ArgumentListText, QuotesEachArgumentForTheCommandLineThenForTheScript) {
  // Each argument goes through command_line_argument first, so only 'Acme Sync' gains double
  // quotes; then each is wrapped in single quotes with its apostrophes doubled, and the results
  // are joined by commas.
  EXPECT_EQ(argument_list_text({"--svc-action", "C:\\Temp\\l'x\\r.json", "stop", "Acme Sync"}),
            "'--svc-action','C:\\Temp\\l''x\\r.json','stop','\"Acme Sync\"'");
}

}  // namespace
}  // namespace talvo::windows
