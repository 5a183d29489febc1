/*
 * Tests the three autostart registrations on Windows: a value under the user's Run key, a shortcut
 * in the Startup folder under APPDATA, and a scheduled task run at logon, each written or read
 * through a PowerShell script. Helpers rebuild each expected script text, so the tests compare the
 * exact PowerShell calls in order. The RunKeyAutostart fixture points APPDATA into a temporary
 * folder and answers PowerShell per script fragment. Reading classifies the entries as absent,
 * stale or current; writing fails only on the Run value; removing also deletes a second Run value
 * name.
 */
#include "windows/autostart_registrations.h"

#include <gtest/gtest.h>

#include "kit/environment.h"
#include "kit/outcome.h"
#include "kit/standin.h"
#include "kit/temp_folder.h"
#include "windows/autostart_scripts.h"

namespace talvo::windows {
namespace {

namespace fs = std::filesystem;
using Calls = std::vector<std::vector<std::string>>;
using platform::AutostartState;

// Every script call is expected to carry these fixed switches, then the whole script as a single
// argument.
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
// quoted_exe must already have its apostrophes doubled; the value wraps it in double quotes and
// appends --minimized, which the reading test needs before it counts the value as current.
std::string set_run(const std::string& quoted_exe) {
  return "Set-ItemProperty -Path '" + kRunKey + "' -Name 'TALVO Antivirus' -Value '\"" +
         quoted_exe + "\" --minimized'";
}
std::string remove_run(const std::string& name) {
  return "Remove-ItemProperty -Path '" + kRunKey + "' -Name '" + name +
         "' -ErrorAction SilentlyContinue";
}
// The script prints OK only if Register-ScheduledTask, run with -ErrorAction Stop, did not throw;
// the task starts the executable with --minimized --logon when the current user logs on.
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
// All three texts arrive already quoted; the shortcut starts the executable with --minimized from
// the given working folder.
std::string shortcut(const std::string& link, const std::string& exe, const std::string& folder) {
  return "$ws = New-Object -ComObject WScript.Shell; $l = $ws.CreateShortcut('" + link +
         "'); $l.TargetPath = '" + exe +
         "'; $l.Arguments = '--minimized'; $l.WorkingDirectory = '" + folder +
         "'; $l.Description = 'TALVO Antivirus - protection au démarrage'; $l.Save()";
}

TEST(AutostartScripts, QuoteEveryOutsideTextWithItsApostrophesDoubled) {
  // The path mixes an ASCII apostrophe and a right single quote, and the quoted form doubles both.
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

class RunKeyAutostart : public testing::Test {
 protected:
  // user_autostart_folder gives a value even with APPDATA unset (an empty path, as the next test
  // shows), so dereferencing it is expected to hold here.
  fs::path startup() const { return *user_autostart_folder(); }
  fs::path link() const { return startup() / "TALVO Antivirus.lnk"; }
  void write_shortcut() const {
    // root.write takes a path inside the temporary folder, hence the relative form; the file's
    // content is never examined.
    root.write(link().lexically_relative(root.path()).string(), "lnk");
  }
  void answer_run_value(const std::string& value) {
    // With .match, this answer applies only to scripts containing that text, so the Run read and
    // the task read can answer differently; the trailing CRLF must be ignored for the state to be
    // current.
    standin.answer("powershell", {.stdout_bytes = value + "\r\n", .match = "Get-ItemProperty"});
  }
  void answer_task(const std::string& program) {
    standin.answer("powershell", {.stdout_bytes = program + "\r\n", .match = "Get-ScheduledTask"});
  }

  test::TempFolder root;
  // Declared after root, so the variable points into a folder that already exists and is restored
  // before that folder is removed.
  test::ScopedEnvironment appdata{"APPDATA", (root / "roaming").string()};
  test::Standin standin;
  const std::string exe = "/opt/talvo/talvo";
};

TEST_F(RunKeyAutostart, TheStartupFolderLiesUnderAppData) {
  EXPECT_EQ(startup(), root / "roaming/Microsoft/Windows/Start Menu/Programs/Startup");
  const test::ScopedEnvironment missing("APPDATA", std::nullopt);
  // Without APPDATA the folder is an empty path rather than an error; the writing test below
  // passes such a path to leave the shortcut out.
  EXPECT_EQ(*user_autostart_folder(), fs::path());
}

TEST_F(RunKeyAutostart, TheStateReadsTheRunValueTheShortcutAndTheTask) {
  EXPECT_EQ(read_autostart_entry(startup(), exe), AutostartState::absent);
  write_shortcut();
  EXPECT_EQ(read_autostart_entry(startup(), exe), AutostartState::stale);  // only the shortcut
  answer_run_value("\"" + exe + "\" --minimized");
  answer_task("/OPT/TALVO/TALVO");  // ASCII case does not count
  EXPECT_EQ(read_autostart_entry(startup(), exe), AutostartState::current);
  // Only the third read, where the Run value matches, goes on to query the task; the first two
  // stop after reading the Run value.
  EXPECT_EQ(standin.calls("powershell"), (Calls{powershell(read_run()), powershell(read_run()),
                                                powershell(read_run()), powershell(read_task())}));
}

TEST_F(RunKeyAutostart, ARunValueWithoutMinimizedOrATaskElsewhereIsStale) {
  write_shortcut();
  answer_run_value("\"" + exe + "\"");
  EXPECT_EQ(read_autostart_entry(startup(), exe), AutostartState::stale);
  test::Standin other;
  other.answer("powershell",
               {.stdout_bytes = "\"" + exe + "\" --minimized", .match = "Get-ItemProperty"});
  other.answer("powershell", {.stdout_bytes = "/old/talvo", .match = "Get-ScheduledTask"});
  EXPECT_EQ(read_autostart_entry(startup(), exe), AutostartState::stale);
  fs::remove(link());
  EXPECT_EQ(read_autostart_entry(startup(), exe), AutostartState::stale);  // Run value alone
}

TEST_F(RunKeyAutostart, WritingSetsAllThreeAndATaskFailureDoesNotFail) {
  // Only the task registration fails here, yet the result must still be success, with all three
  // calls made in the order Run value, shortcut, task.
  standin.answer("powershell",
                 {.stderr_bytes = " refusé \r\n", .exit_code = 1, .match = "Register-Scheduled"});
  const std::string odd = "/opt/l'app/talvo";
  EXPECT_TRUE(write_autostart_entry(startup(), odd));
  // The shortcut's working folder is the executable's parent, quoted the same way as the
  // executable.
  EXPECT_EQ(standin.calls("powershell"),
            (Calls{powershell(set_run("/opt/l''app/talvo")),
                   powershell(shortcut(link().string(), "/opt/l''app/talvo", "/opt/l''app")),
                   powershell(register_task("/opt/l''app/talvo"))}));
}

TEST_F(RunKeyAutostart, WithoutAppDataTheShortcutIsLeftOut) {
  // An empty startup folder means there is no shortcut to write, so only the Run value and the
  // task are written.
  EXPECT_TRUE(write_autostart_entry(fs::path(), exe));
  EXPECT_EQ(standin.calls("powershell"),
            (Calls{powershell(set_run(exe)), powershell(register_task(exe))}));
}

TEST_F(RunKeyAutostart, RemovingTakesAwayEverythingTheLegacyValueToo) {
  write_shortcut();
  EXPECT_TRUE(remove_autostart_entry(startup()));
  EXPECT_FALSE(fs::exists(link()));
  // Both Run value names are removed, 'TalvoAntivirus' first, then the task; the shortcut file is
  // deleted without any script.
  EXPECT_EQ(standin.calls("powershell"),
            (Calls{powershell(remove_run("TalvoAntivirus")),
                   powershell(remove_run("TALVO Antivirus")), powershell(remove_task())}));
}

TEST_F(RunKeyAutostart, ARunValueThatCannotBeChangedGivesTheTrimmedError) {
  // With no .match every PowerShell call fails, and the error is stderr with its surrounding
  // whitespace and line breaks trimmed.
  standin.answer("powershell", {.stderr_bytes = "\r\n Accès refusé.\r\n", .exit_code = 1});
  EXPECT_EQ(write_autostart_entry(startup(), exe), std::unexpected(std::string("Accès refusé.")));
  // A single call: a failed Run value stops writing before the shortcut and the task.
  EXPECT_EQ(standin.calls("powershell").size(), 1u);
  write_shortcut();
  EXPECT_EQ(remove_autostart_entry(startup()), std::unexpected(std::string("Accès refusé.")));
  // The failed first removal stops removal as well, so the shortcut file stays.
  EXPECT_TRUE(fs::exists(link()));
}

}  // namespace
}  // namespace talvo::windows
