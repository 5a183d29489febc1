// The Windows startup entries backend against a stand-in PowerShell.
#include "windows/startup_registry.h"

#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "kit/standin.h"
#include "script_literals.h"

namespace talvo::windows {
namespace {

using platform::StartupProgram;

// Each CRLF line holds four "||" pieces: name, command, hive and enabled flag. The blank last line
// gives no entry, and the accented letters only come out intact if the output is read as UTF-8.
constexpr std::string_view kStartupListing =
    "OneDrive||\"C:\\Users\\léa\\OneDrive.exe\" /background||HKCU||True\r\n"
    "SecurityHealth||%windir%\\system32\\SecurityHealthSystray.exe||HKLM||True\r\n"
    "L'outil||C:\\Outils\\outil.exe||HKCU||False\r\n"
    "\r\n";

// Takes name by value and copies it into name, file_name and display, so it is not moved. refusal
// and file stay empty, as they are in the parsed entries these tests expect.
StartupProgram program(std::string name, std::string command, bool system, bool enabled) {
  return {.name = name,
          .file_name = name,
          .display = name,
          .command = std::move(command),
          .system = system,
          .enabled = enabled,
          .refusal = {},
          .file = {}};
}

TEST(StartupListing, RunsTheScriptAndReadsEveryLine) {
  test::Standin standin;
  standin.answer("powershell", {.stdout_bytes = std::string(kStartupListing)});
  // The hive decides system: HKLM gives true and HKCU false. The fourth piece gives enabled, so
  // "False" switches L'outil off.
  EXPECT_EQ(
      list_startup_programs(),
      (std::vector<StartupProgram>{
          program("OneDrive", "\"C:\\Users\\léa\\OneDrive.exe\" /background", false, true),
          program("SecurityHealth", "%windir%\\system32\\SecurityHealthSystray.exe", true, true),
          program("L'outil", "C:\\Outils\\outil.exe", false, false)}));
  const auto calls = standin.calls("powershell");
  ASSERT_EQ(calls.size(), 1u);
  // The script travels as the last argument of the single PowerShell call.
  EXPECT_EQ(calls[0].back(), kStartupListingScript);
}

// The lines are read as UTF-8, so the console is switched before the query.
TEST(StartupListing, SwitchesTheOutputToUtf8BeforeTheQuery) {
  EXPECT_TRUE(
      kStartupListingScript.starts_with("[Console]::OutputEncoding = [Text.Encoding]::UTF8; "))
      << kStartupListingScript;
}

TEST(StartupListing, FailsWhenPowerShellFails) {
  test::Standin standin;
  standin.answer(
      "powershell",
      {.stdout_bytes = std::string(kStartupListing), .stderr_bytes = "x", .exit_code = 1});
  // A nonzero exit turns stderr into the error even though stdout holds a valid listing.
  EXPECT_EQ(list_startup_programs(), std::unexpected(std::string("x")));
}

struct LineCase {
  std::string name;
  std::string line;
  // Empty when the line must be rejected.
  std::optional<StartupProgram> program;
};

class StartupLines : public testing::TestWithParam<LineCase> {};

TEST_P(StartupLines, ReadTheirPiecesByPosition) {
  EXPECT_EQ(parse_startup_line(GetParam().line), GetParam().program);
}

// Pieces are trimmed and "TRUE" counts as enabled. Pieces are taken by position, so in
// CommandWithBars "b" becomes the hive, which makes the entry system, and "HKCU" becomes the flag,
// which makes it off. In LowerCaseHive "hkcu" does not match HKCU and counts as system. Fewer than
// four pieces, or a name that is blank after trimming, gives no entry.
INSTANTIATE_TEST_SUITE_P(
    Lines, StartupLines,
    testing::Values(LineCase{"Trimmed", "  Outil ||  C:\\o.exe  || HKCU || TRUE ",
                             program("Outil", "C:\\o.exe", false, true)},
                    LineCase{"SwitchedOff", "Outil||C:\\o.exe||HKCU||False",
                             program("Outil", "C:\\o.exe", false, false)},
                    LineCase{"CommandWithBars", "Outil||cmd /c a||b||HKCU||True",
                             program("Outil", "cmd /c a", true, false)},
                    LineCase{"ExtraPiecesIgnored", "Outil||c||HKCU||True||x",
                             program("Outil", "c", false, true)},
                    LineCase{"LowerCaseHive", "Outil||c||hkcu||True",
                             program("Outil", "c", true, true)},
                    LineCase{"ThreePieces", "Outil||c||HKCU", std::nullopt},
                    LineCase{"EmptyName", " ||c||HKCU||True", std::nullopt},
                    LineCase{"Empty", "", std::nullopt}),
    test::CaseName());

// The script that switches the entry, as the stand-in PowerShell received it.
test::ScriptLiterals switch_script(const StartupProgram& entry, bool enable) {
  test::Standin standin;
  // No answer is set, and the switch must still succeed.
  EXPECT_TRUE(switch_startup_program(entry, enable));
  const auto calls = standin.calls("powershell");
  EXPECT_EQ(calls.size(), 1u);
  // The empty check keeps front() off an empty vector when the call never happened. The EXPECT
  // above has already reported that case.
  return test::split_literals(calls.empty() ? "" : calls.front().back());
}

// Entry names as the registry may hold them; only the quoting keeps them text.
TEST(StartupSwitch, TheNameReachesTheScriptOnlyAsQuotedText) {
  // The baseline uses a plain name. Every outside name must give the same shape, and its literals
  // must differ only where "Outil" stood.
  const test::ScriptLiterals plain = switch_script(program("Outil", "c", false, true), false);
  for (const std::string name :
       {"L'outil", "Mon’App", "a‘b‚c‛d", "x'; Remove-Item C:\\ -Recurse; 'y", "$(Stop-Computer)",
        "`$env:PATH", "a\"b", "''", ""}) {
    test::ScriptLiterals expected = plain;
    for (std::string& text : expected.texts) {
      // Only literals equal to "Outil" change, so the command and every other literal must match
      // the baseline.
      if (text == "Outil") text = name;
    }
    const test::ScriptLiterals split = switch_script(program(name, "c", false, true), false);
    EXPECT_EQ(split.shape, expected.shape) << name;
    EXPECT_EQ(split.texts, expected.texts) << name;
  }
}

// The approval value goes to the entry's own hive; its first byte is 2 to
// switch on and 3 to switch off.
TEST(StartupSwitch, WritesTheApprovalValueInTheEntrysHive) {
  // An HKCU entry switched off writes into HKCU with a first byte of 3.
  const std::string user_off = switch_script(program("Outil", "c", false, true), false).shape;
  EXPECT_TRUE(user_off.starts_with("$a=\"HKCU:")) << user_off;
  EXPECT_NE(user_off.find("$b[0]=3;"), std::string::npos) << user_off;
  // A system entry switched on writes into HKLM with a first byte of 2.
  const std::string system_on = switch_script(program("Outil", "c", true, false), true).shape;
  EXPECT_TRUE(system_on.starts_with("$a=\"HKLM:")) << system_on;
  EXPECT_NE(system_on.find("$b[0]=2;"), std::string::npos) << system_on;
}

TEST(StartupSwitch, ReportsTheTrimmedErrorOfAFailedWrite) {
  test::Standin standin;
  standin.answer("powershell", {.stderr_bytes = "\r\n Accès au registre refusé. \r\n",
                                .exit_code = 1,
                                .match = "Set-ItemProperty"});
  // The error is stderr with the surrounding blanks and CRLFs trimmed away.
  EXPECT_EQ(switch_startup_program(program("OneDrive", "c", false, true), false),
            std::unexpected(std::string("Accès au registre refusé.")));
}

}  // namespace
}  // namespace talvo::windows
