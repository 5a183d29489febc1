#include "shell/autostart.h"

#include <gtest/gtest.h>

#include "kit/environment.h"
#include "kit/standin.h"
#include "kit/temp_folder.h"
#include "shell/autostart_marker.h"
#include "shell/autostart_scripts.h"
#include "shell/current_exe.h"

namespace talvo {
namespace {

using Calls = std::vector<std::vector<std::string>>;

std::vector<std::string> powershell(const std::string& script) {
  return {"-NoProfile", "-NonInteractive", "-Command", script};
}

const std::string kRunKey = R"(HKCU:\Software\Microsoft\Windows\CurrentVersion\Run)";
const std::string kTask = "TALVO Antivirus - ouverture de session";

// The scripts as the registrations are written, for an executable path.
std::string read_run() {
  return "(Get-ItemProperty -Path '" + kRunKey +
         "' -Name 'TALVO Antivirus' -ErrorAction SilentlyContinue).'TALVO Antivirus'";
}
std::string set_run(const std::string& quoted_exe) {
  return "Set-ItemProperty -Path '" + kRunKey + "' -Name 'TALVO Antivirus' -Value '\"" +
         quoted_exe + "\" --minimized'";
}
std::string remove_run(const std::string& name) {
  return "Remove-ItemProperty -Path '" + kRunKey + "' -Name '" + name +
         "' -ErrorAction SilentlyContinue";
}
std::string register_task(const std::string& quoted_exe) {
  return "$u = [Security.Principal.WindowsIdentity]::GetCurrent().Name; $a = "
         "New-ScheduledTaskAction -Execute '" +
         quoted_exe +
         "' -Argument '--minimized --logon'; $t = New-ScheduledTaskTrigger -AtLogOn -User $u; $s = "
         "New-ScheduledTaskSettingsSet -Priority 4 -AllowStartIfOnBatteries "
         "-DontStopIfGoingOnBatteries -ExecutionTimeLimit 0 -MultipleInstances IgnoreNew; $p = "
         "New-ScheduledTaskPrincipal -UserId $u -LogonType Interactive -RunLevel Limited; "
         "Register-ScheduledTask -TaskName '" +
         kTask +
         "' -Action $a -Trigger $t -Settings $s -Principal $p -Force -ErrorAction Stop | "
         "Out-Null; 'OK'";
}
std::string read_task() {
  return "(Get-ScheduledTask -TaskName '" + kTask +
         "' -ErrorAction SilentlyContinue).Actions[0].Execute";
}
std::string remove_task() {
  return "Unregister-ScheduledTask -TaskName '" + kTask +
         "' -Confirm:$false -ErrorAction SilentlyContinue";
}
std::string shortcut(const std::string& link, const std::string& exe, const std::string& folder) {
  return "$ws = New-Object -ComObject WScript.Shell; $l = $ws.CreateShortcut('" + link +
         "'); $l.TargetPath = '" + exe +
         "'; $l.Arguments = '--minimized'; $l.WorkingDirectory = '" + folder +
         "'; $l.Description = 'TALVO Antivirus - protection au démarrage'; $l.Save()";
}

TEST(AutostartScripts, QuoteEveryOutsideTextWithItsApostrophesDoubled) {
  const std::string exe = "/opt/l'app/Talvo’s/talvo";
  const std::string quoted = "/opt/l''app/Talvo’’s/talvo";
  EXPECT_EQ(set_run_value_script(exe), set_run(quoted));
  EXPECT_EQ(register_logon_task_script(exe), register_task(quoted));
  EXPECT_EQ(create_shortcut_script("/h/it's.lnk", exe, "/opt/l'app/Talvo’s"),
            shortcut("/h/it''s.lnk", quoted, "/opt/l''app/Talvo’’s"));
  EXPECT_EQ(read_run_value_script(), read_run());
  EXPECT_EQ(logon_task_exe_script(), read_task());
  EXPECT_EQ(remove_logon_task_script(), remove_task());
  EXPECT_EQ(remove_run_value_script("TalvoAntivirus"), remove_run("TalvoAntivirus"));
}

class Autostart : public testing::Test {
 protected:
  bool exists(const std::filesystem::path& path) const { return std::filesystem::exists(path); }
  std::string log() const { return test::read_file(root / "local/TALVO/startup.log"); }
  void write_init_and_shortcut() const {
    root.write("local/TALVO/.autostart_init", "1");
    root.write("roaming/Microsoft/Windows/Start Menu/Programs/Startup/TALVO Antivirus.lnk", "lnk");
  }

  test::TempFolder root;
  test::ScopedEnvironment local{"LOCALAPPDATA", (root / "local").string()};
  test::ScopedEnvironment appdata{"APPDATA", (root / "roaming").string()};
  const std::string exe = current_exe_string();
  const std::string folder = std::filesystem::path(exe).parent_path().string();
  const std::filesystem::path link =
      root / "roaming/Microsoft/Windows/Start Menu/Programs/Startup/TALVO Antivirus.lnk";
};

TEST_F(Autostart, TheFirstStartRegistersAllThreeAndMarksItself) {
  test::Standin standin;
  maintain_autostart();
  EXPECT_EQ(
      standin.calls("powershell"),
      (Calls{powershell(remove_run("TalvoAntivirus")), powershell(set_run(exe)),
             powershell(shortcut(link.string(), exe, folder)), powershell(register_task(exe))}));
  EXPECT_TRUE(exists(autostart_init_marker()));
  EXPECT_EQ(test::read_file(autostart_init_marker()), "1");
  EXPECT_FALSE(autostart_is_off());
}

TEST_F(Autostart, ASecondStartWithEverythingCurrentOnlyReads) {
  write_init_and_shortcut();
  test::Standin standin;
  standin.answer("powershell",
                 {.stdout_bytes = "\"" + exe + "\" --minimized\r\n", .match = "Get-ItemProperty"});
  std::string other_case = exe;
  for (char& c : other_case) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  standin.answer("powershell", {.stdout_bytes = other_case + "\r\n", .match = "Get-ScheduledTask"});
  maintain_autostart();
  EXPECT_EQ(standin.calls("powershell"),
            (Calls{powershell(remove_run("TalvoAntivirus")), powershell(read_run()),
                   powershell(read_run()), powershell(read_task())}));
}

TEST_F(Autostart, AStaleRunValueRewritesAllThreeAndAStaleTaskOnlyTheTask) {
  write_init_and_shortcut();
  {
    test::Standin standin;
    standin.answer("powershell",
                   {.stdout_bytes = "\"" + exe + "\"\r\n", .match = "Get-ItemProperty"});
    maintain_autostart();
    const Calls calls = standin.calls("powershell");
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[3], powershell(set_run(exe)));
    EXPECT_EQ(calls[5], powershell(register_task(exe)));
  }
  test::Standin standin;
  standin.answer("powershell",
                 {.stdout_bytes = "\"" + exe + "\" --minimized", .match = "Get-ItemProperty"});
  standin.answer("powershell", {.stdout_bytes = "/old/talvo", .match = "Get-ScheduledTask"});
  standin.answer(
      "powershell",
      {.stderr_bytes = " refusé \r\n", .exit_code = 1, .match = "Register-ScheduledTask"});
  maintain_autostart();
  const Calls calls = standin.calls("powershell");
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[4], powershell(register_task(exe)));
  EXPECT_NE(log().find("autostart: tâche planifiée impossible (refusé)"), std::string::npos);
}

TEST_F(Autostart, SwitchingOffRemovesEverythingAndLaterStartsLeaveItOff) {
  write_init_and_shortcut();
  test::Standin standin;
  EXPECT_EQ(set_autostart_job(false), false);
  EXPECT_EQ(standin.calls("powershell"),
            (Calls{powershell(remove_run("TALVO Antivirus")), powershell(remove_task()),
                   powershell(read_run())}));
  EXPECT_FALSE(exists(link));
  EXPECT_TRUE(autostart_is_off());
  EXPECT_EQ(test::read_file(autostart_off_marker()), "1");

  maintain_autostart();
  EXPECT_EQ(standin.calls("powershell").size(), 4u);  // the legacy removal alone

  EXPECT_EQ(set_autostart_job(true), false);  // the stand-in keeps no Run value
  const Calls calls = standin.calls("powershell");
  ASSERT_EQ(calls.size(), 8u);
  EXPECT_EQ(calls[4], powershell(set_run(exe)));
  EXPECT_EQ(calls[5], powershell(shortcut(link.string(), exe, folder)));
  EXPECT_EQ(calls[6], powershell(register_task(exe)));
  EXPECT_FALSE(autostart_is_off());
}

TEST_F(Autostart, TheStateReadsTheRunValueThenTheShortcut) {
  test::Standin standin;
  EXPECT_FALSE(autostart_enabled());
  write_init_and_shortcut();
  EXPECT_TRUE(autostart_enabled());
  std::filesystem::remove(link);
  standin.answer("powershell", {.stdout_bytes = "anything", .match = "Get-ItemProperty"});
  EXPECT_TRUE(autostart_enabled());
}

TEST_F(Autostart, FailuresGiveTheFrenchMessageWithTheTrimmedError) {
  test::Standin standin;
  standin.answer("powershell", {.stderr_bytes = "\r\n Accès refusé.\r\n", .exit_code = 1});
  EXPECT_EQ(set_autostart_job(true),
            std::unexpected(
                std::string("Activation du démarrage automatique impossible : Accès refusé.")));
  EXPECT_EQ(set_autostart_job(false),
            std::unexpected(std::string("Désactivation impossible : Accès refusé.")));
  EXPECT_EQ(standin.calls("powershell").size(), 2u);
  EXPECT_FALSE(autostart_is_off());
}

TEST_F(Autostart, WithoutPowerShellEverythingReadsAsOffAndNothingRepeats) {
  const test::TempFolder empty;
  const test::ScopedEnvironment path("PATH", empty.path().string());
  maintain_autostart();
  EXPECT_TRUE(exists(autostart_init_marker()));
  EXPECT_FALSE(autostart_enabled());
  maintain_autostart();
  EXPECT_FALSE(autostart_is_off());
  EXPECT_FALSE(set_autostart_job(true).has_value());
}

}  // namespace
}  // namespace talvo
