#include "system/startup_entries.h"

#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "kit/outcome.h"
#include "kit/standin.h"

namespace talvo {
namespace {

constexpr std::string_view kStartupListing =
    "OneDrive||\"C:\\Users\\léa\\OneDrive.exe\" /background||HKCU||True\r\n"
    "TalvoAntivirus||C:\\Talvo\\talvo.exe --logon --minimized||HKCU||True\r\n"
    "SecurityHealth||%windir%\\system32\\SecurityHealthSystray.exe||HKLM||True\r\n"
    "L'outil||C:\\Outils\\outil.exe||HKCU||False\r\n"
    "Mon’App||C:\\App\\app.exe||HKCU||true\r\n"
    "\r\n";

std::string entries_text(const std::vector<StartupEntry>& entries) {
  Json list = Json::array();
  for (const StartupEntry& entry : entries) list.push_back(startup_entry_to_value(entry));
  return to_compact_json(list);
}

TEST(StartupListing, RunsTheScriptAndReadsEveryLine) {
  test::Standin standin;
  standin.answer("powershell", {.stdout_bytes = std::string(kStartupListing)});
  EXPECT_EQ(
      entries_text(list_startup_entries()),
      R"([{"name":"OneDrive","command":"\"C:\\Users\\léa\\OneDrive.exe\" /background",)"
      R"("location":"HKCU","enabled":true,"can_toggle":true},)"
      R"({"name":"TalvoAntivirus","command":"C:\\Talvo\\talvo.exe --logon --minimized",)"
      R"("location":"HKCU","enabled":true,"can_toggle":false},)"
      R"({"name":"SecurityHealth","command":"%windir%\\system32\\SecurityHealthSystray.exe",)"
      R"("location":"HKLM","enabled":true,"can_toggle":false},)"
      R"({"name":"L'outil","command":"C:\\Outils\\outil.exe","location":"HKCU","enabled":false,)"
      R"("can_toggle":true},)"
      R"({"name":"Mon’App","command":"C:\\App\\app.exe","location":"HKCU","enabled":true,)"
      R"("can_toggle":true}])");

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

TEST(StartupListing, IsEmptyWhenPowerShellFails) {
  test::Standin standin;
  standin.answer(
      "powershell",
      {.stdout_bytes = std::string(kStartupListing), .stderr_bytes = "x", .exit_code = 1});
  EXPECT_TRUE(list_startup_entries().empty());
}

struct LineCase {
  std::string name;
  std::string line;
  std::optional<StartupEntry> entry;
};

class StartupLines : public testing::TestWithParam<LineCase> {};

TEST_P(StartupLines, ReadTheirPiecesByPosition) {
  EXPECT_EQ(parse_startup_line(GetParam().line), GetParam().entry);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, StartupLines,
    testing::Values(LineCase{"Trimmed", "  Outil ||  C:\\o.exe  || HKCU || TRUE ",
                             StartupEntry{"Outil", "C:\\o.exe", "HKCU", true, true}},
                    LineCase{"SwitchedOff", "Outil||C:\\o.exe||HKCU||False",
                             StartupEntry{"Outil", "C:\\o.exe", "HKCU", false, true}},
                    LineCase{"CommandWithBars", "Outil||cmd /c a||b||HKCU||True",
                             StartupEntry{"Outil", "cmd /c a", "b", false, false}},
                    LineCase{"ExtraPiecesIgnored", "Outil||c||HKCU||True||x",
                             StartupEntry{"Outil", "c", "HKCU", true, true}},
                    LineCase{"LowerCaseHive", "Outil||c||hkcu||True",
                             StartupEntry{"Outil", "c", "hkcu", true, false}},
                    LineCase{"OwnNameAnyCase", "ÉditeurTALVO||c||HKCU||True",
                             StartupEntry{"ÉditeurTALVO", "c", "HKCU", true, false}},
                    LineCase{"ThreePieces", "Outil||c||HKCU", std::nullopt},
                    LineCase{"EmptyName", " ||c||HKCU||True", std::nullopt},
                    LineCase{"Empty", "", std::nullopt}),
    test::CaseName());

class StartupSwitch : public testing::Test {
 protected:
  StartupSwitch() {
    standin.answer("powershell",
                   {.stdout_bytes = std::string(kStartupListing), .match = "foreach"});
  }

  std::vector<std::string> scripts() const {
    std::vector<std::string> scripts;
    for (const auto& call : standin.calls("powershell")) scripts.push_back(call.back());
    return scripts;
  }

  test::Standin standin;
};

TEST_F(StartupSwitch, WritesTheApprovalValueWithTheNameQuoted) {
  EXPECT_EQ(test::describe(toggle_startup_entry("L'outil", "HKCU", false)),
            "ok:« L'outil » désactivé au démarrage.");
  EXPECT_EQ(test::describe(toggle_startup_entry("Mon’App", "", true)),
            "ok:« Mon’App » réactivé au démarrage.");
  const std::vector<std::string> ran = scripts();
  ASSERT_EQ(ran.size(), 4u);
  EXPECT_EQ(
      ran[1],
      R"ps($a="HKCU:\Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run"; )ps"
      R"ps(if(-not(Test-Path $a)){New-Item -Path $a -Force | Out-Null}; )ps"
      R"ps($b=New-Object byte[] 12; $b[0]=3; )ps"
      R"ps(Set-ItemProperty -Path $a -Name 'L''outil' -Value ([byte[]]$b) -Type Binary; 'OK')ps");
  EXPECT_NE(ran[3].find("$b[0]=2; Set-ItemProperty -Path $a -Name 'Mon’’App' -Value"),
            std::string::npos)
      << ran[3];
}

TEST_F(StartupSwitch, ReportsTheTrimmedErrorOfAFailedWrite) {
  standin.answer("powershell", {.stderr_bytes = "\r\n Accès au registre refusé. \r\n",
                                .exit_code = 1,
                                .match = "Set-ItemProperty"});
  EXPECT_EQ(test::describe(toggle_startup_entry("OneDrive", "HKCU", false)),
            "failed:Modification impossible : Accès au registre refusé.");
}

struct RefusalCase {
  std::string name;
  std::string entry;
  std::string location;
  std::string message;
  std::size_t scripts;  // the listing runs only after the checks that need none
};

class StartupRefusals : public StartupSwitch, public testing::WithParamInterface<RefusalCase> {};

TEST_P(StartupRefusals, WriteNothing) {
  EXPECT_EQ(test::describe(toggle_startup_entry(GetParam().entry, GetParam().location, true)),
            "failed:" + GetParam().message);
  EXPECT_EQ(scripts().size(), GetParam().scripts);
  for (const std::string& script : scripts()) {
    EXPECT_EQ(script.find("Set-ItemProperty"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Entries, StartupRefusals,
    testing::Values(
        RefusalCase{"OwnEntry", "TalvoAntivirus", "HKCU",
                    "TALVO Antivirus doit rester actif au démarrage.", 0},
        RefusalCase{"OwnEntryAnyCase", "Démarrage TALVO", "HKLM",
                    "TALVO Antivirus doit rester actif au démarrage.", 0},
        RefusalCase{"MachineEntry", "SecurityHealth", "hKlM",
                    "Cette entrée de démarrage ne peut pas être modifiée par TALVO.", 0},
        RefusalCase{"MachineNameUnderUser", "SecurityHealth", "HKCU",
                    "Entrée de démarrage introuvable.", 1},
        RefusalCase{"UnknownName", "Inconnu", "HKCU", "Entrée de démarrage introuvable.", 1},
        RefusalCase{"OtherCase", "onedrive", "HKCU", "Entrée de démarrage introuvable.", 1}),
    test::CaseName());

}  // namespace
}  // namespace talvo
