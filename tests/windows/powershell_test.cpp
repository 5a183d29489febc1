/*
 * Tests run_powershell and ps_quote. run_powershell passes the script as one argument after fixed
 * switches and answers by exit code. On zero it gives stdout untouched; otherwise it gives stderr
 * untouched, or stdout when stderr is only whitespace, with invalid UTF-8 replaced. ps_quote
 * doubles the ASCII apostrophe and four typographic single quotes, leaving all other text alone.
 */
#include "windows/powershell.h"

#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "kit/environment.h"
#include "kit/outcome.h"
#include "kit/standin.h"
#include "kit/temp_folder.h"

namespace talvo::windows {
namespace {

using test::describe;
using Calls = std::vector<std::vector<std::string>>;

class PowerShell : public testing::Test {
 protected:
  test::Standin standin_;
};

TEST_F(PowerShell, PassesTheScriptWholeAfterTheFixedSwitches) {
  // The script holds spaces, a doubled apostrophe, a newline and a CRLF, and still arrives as one
  // argument, neither escaped nor split.
  const std::string script = "Get-Item -LiteralPath 'C:\\a b\\l''été'\n\"$x\" | Out-String\r\n";
  ASSERT_TRUE(run_powershell(script));
  EXPECT_EQ(standin_.calls("powershell"),
            (Calls{{"-NoProfile", "-NonInteractive", "-Command", script}}));
}

TEST_F(PowerShell, ReportsAMissingPowerShell) {
  const test::TempFolder empty;
  const test::ScopedEnvironment path("PATH", empty.path().string());
  EXPECT_EQ(describe(run_powershell("Get-Date")), "failed:program not found");
}

struct ScriptCase {
  const char* name;
  std::string stdout_bytes;
  std::string stderr_bytes;
  int exit_code;
  std::string expected;
};

void PrintTo(const ScriptCase& c, std::ostream* out) {
  *out << c.name;
}

class RunPowerShell : public PowerShell, public testing::WithParamInterface<ScriptCase> {};

TEST_P(RunPowerShell, AnswersByExitCode) {
  const ScriptCase& c = GetParam();
  standin_.answer(
      "powershell",
      {.stdout_bytes = c.stdout_bytes, .stderr_bytes = c.stderr_bytes, .exit_code = c.exit_code});
  EXPECT_EQ(describe(run_powershell("Get-Service")), c.expected);
}

// On success, stdout comes back untrimmed and stderr is dropped. On failure, stderr comes back
// untrimmed, unless it is only whitespace (an em space included), in which case stdout is given.
// With both empty the failure text is empty, and bytes that are not valid UTF-8 become the
// replacement character.
INSTANTIATE_TEST_SUITE_P(
    Table, RunPowerShell,
    testing::Values(
        ScriptCase{"success_untrimmed", "  Running\r\n\r\n", "", 0, "ok:  Running\r\n\r\n"},
        ScriptCase{"stderr_dropped_on_success", "out", "WARNING: x\r\n", 0, "ok:out"},
        ScriptCase{"failure_is_stderr_untrimmed", "out", " Accès refusé\r\n", 1,
                   "failed: Accès refusé\r\n"},
        ScriptCase{"blank_stderr_gives_stdout", "partial\n", " \r\n\u2003", 1, "failed:partial\n"},
        ScriptCase{"blank_stderr_and_no_stdout", "", "", 255, "failed:"},
        ScriptCase{"invalid_bytes_replaced", "", "\x82t\x82", 1,
                   "failed:\xEF\xBF\xBDt\xEF\xBF\xBD"}),
    test::CaseName());

struct QuoteCase {
  const char* name;
  std::string text;
  std::string quoted;
};

void PrintTo(const QuoteCase& c, std::ostream* out) {
  *out << c.name;
}

class PsQuote : public testing::TestWithParam<QuoteCase> {};

TEST_P(PsQuote, DoublesEverySingleQuoteCharacter) {
  EXPECT_EQ(ps_quote(GetParam().text), GetParam().quoted);
}

// The apostrophe and U+2018, U+2019, U+201A and U+201B are each doubled; U+2017, U+201C, U+201D,
// double quotes, backticks and dollar signs pass through.
INSTANTIATE_TEST_SUITE_P(
    Table, PsQuote,
    testing::Values(QuoteCase{"apostrophe_and_right_quote", "l'été d\u2019Anne",
                              "l''été d\u2019\u2019Anne"},
                    QuoteCase{"no_quotes", "C:\\Users\\Zoé \"x\" `$y", "C:\\Users\\Zoé \"x\" `$y"},
                    QuoteCase{"empty", "", ""},
                    QuoteCase{"left_and_low_quotes", "\u2018a\u201Ab\u201B",
                              "\u2018\u2018a\u201A\u201Ab\u201B\u201B"},
                    QuoteCase{"only_quotes", "''", "''''"},
                    QuoteCase{"neighbours_untouched", "\u2017\u201C\u201D", "\u2017\u201C\u201D"}),
    test::CaseName());

}  // namespace
}  // namespace talvo::windows
