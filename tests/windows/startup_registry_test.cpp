// The Windows startup entries backend against a stand-in PowerShell.
#include "windows/startup_registry.h"

#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "kit/standin.h"

namespace talvo::windows {
namespace {

using platform::StartupProgram;

constexpr std::string_view kStartupListing =
    "OneDrive||\"C:\\Users\\léa\\OneDrive.exe\" /background||HKCU||True\r\n"
    "SecurityHealth||%windir%\\system32\\SecurityHealthSystray.exe||HKLM||True\r\n"
    "L'outil||C:\\Outils\\outil.exe||HKCU||False\r\n"
    "\r\n";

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
  EXPECT_EQ(
      list_startup_programs(),
      (std::vector<StartupProgram>{
          program("OneDrive", "\"C:\\Users\\léa\\OneDrive.exe\" /background", false, true),
          program("SecurityHealth", "%windir%\\system32\\SecurityHealthSystray.exe", true, true),
          program("L'outil", "C:\\Outils\\outil.exe", false, false)}));
  const auto calls = standin.calls("powershell");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].back(), kStartupListingScript);
}

TEST(StartupListing, SwitchesTheOutputToUtf8BeforeTheQuery) {
  EXPECT_EQ(
      kStartupListingScript,
      R"ps([Console]::OutputEncoding = [Text.Encoding]::UTF8; foreach ($h in 'HKCU','HKLM') { )ps"
      R"ps($run = "${h}:\Software\Microsoft\Windows\CurrentVersion\Run"; )ps"
      R"ps($appr = "${h}:\Software\Microsoft\Windows\CurrentVersion\Explorer\)ps"
      R"ps(StartupApproved\Run"; )ps"
      R"ps(if (Test-Path $run) { foreach ($name in (Get-Item $run).Property) { )ps"
      R"ps($cmd = (Get-ItemProperty -Path $run -Name $name).$name; $enabled = $true; try { )ps"
      R"ps($b = (Get-ItemProperty -Path $appr -Name $name -ErrorAction Stop).$name; )ps"
      R"ps(if (($b[0] -band 1) -ne 0) { $enabled = $false } } catch {} )ps"
      R"ps("$name||$cmd||$h||$enabled" } } })ps");
}

TEST(StartupListing, FailsWhenPowerShellFails) {
  test::Standin standin;
  standin.answer(
      "powershell",
      {.stdout_bytes = std::string(kStartupListing), .stderr_bytes = "x", .exit_code = 1});
  EXPECT_EQ(list_startup_programs(), std::unexpected(std::string("x")));
}

struct LineCase {
  std::string name;
  std::string line;
  std::optional<StartupProgram> program;
};

class StartupLines : public testing::TestWithParam<LineCase> {};

TEST_P(StartupLines, ReadTheirPiecesByPosition) {
  EXPECT_EQ(parse_startup_line(GetParam().line), GetParam().program);
}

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

TEST(StartupSwitch, WritesTheApprovalValueInTheEntrysHiveWithTheNameQuoted) {
  test::Standin standin;
  ASSERT_TRUE(switch_startup_program(program("L'outil", "c", false, true), false));
  ASSERT_TRUE(switch_startup_program(program("Mon’App", "c", true, false), true));
  const auto calls = standin.calls("powershell");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(
      calls[0].back(),
      R"ps($a="HKCU:\Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run"; )ps"
      R"ps(if(-not(Test-Path $a)){New-Item -Path $a -Force | Out-Null}; )ps"
      R"ps($b=New-Object byte[] 12; $b[0]=3; )ps"
      R"ps(Set-ItemProperty -Path $a -Name 'L''outil' -Value ([byte[]]$b) -Type Binary; 'OK')ps");
  EXPECT_TRUE(calls[1].back().starts_with("$a=\"HKLM:")) << calls[1].back();
  EXPECT_NE(calls[1].back().find("$b[0]=2; Set-ItemProperty -Path $a -Name 'Mon’’App' -Value"),
            std::string::npos)
      << calls[1].back();
}

TEST(StartupSwitch, ReportsTheTrimmedErrorOfAFailedWrite) {
  test::Standin standin;
  standin.answer("powershell", {.stderr_bytes = "\r\n Accès au registre refusé. \r\n",
                                .exit_code = 1,
                                .match = "Set-ItemProperty"});
  EXPECT_EQ(switch_startup_program(program("OneDrive", "c", false, true), false),
            std::unexpected(std::string("Accès au registre refusé.")));
}

}  // namespace
}  // namespace talvo::windows
