/*
 * Builds the PowerShell text for each autostart operation. Nothing runs here; the callers pass the
 * text to run_powershell.
 */
#include "windows/autostart_scripts.h"

#include <fmt/format.h>

#include "windows/powershell.h"

namespace talvo::windows {

std::string read_run_value_script() {
  // A missing key or value prints nothing, which the reader treats as absent.
  return fmt::format("(Get-ItemProperty -Path '{}' -Name '{}' -ErrorAction SilentlyContinue).'{}'",
                     kRunKey, kRunValueName, kRunValueName);
}

std::string set_run_value_script(std::string_view exe) {
  // The stored value is the quoted path followed by --minimized, the two pieces
  // read_autostart_entry looks for.
  return fmt::format(R"(Set-ItemProperty -Path '{}' -Name '{}' -Value '"{}" --minimized')", kRunKey,
                     kRunValueName, ps_quote(exe));
}

std::string remove_run_value_script(std::string_view value_name) {
  return fmt::format("Remove-ItemProperty -Path '{}' -Name '{}' -ErrorAction SilentlyContinue",
                     kRunKey, value_name);
}

std::string register_logon_task_script(std::string_view exe) {
  // -Force replaces a task of the same name, and -ErrorAction Stop turns a failed registration
  // into a failed run. 'OK' is printed only on success. The task runs for the current user without
  // elevation and without a time limit.
  return fmt::format(
      "$u = [Security.Principal.WindowsIdentity]::GetCurrent().Name; $a = New-ScheduledTaskAction "
      "-Execute '{}' -Argument '--minimized --logon'; $t = New-ScheduledTaskTrigger -AtLogOn -User "
      "$u; $s = New-ScheduledTaskSettingsSet -Priority 4 -AllowStartIfOnBatteries "
      "-DontStopIfGoingOnBatteries -ExecutionTimeLimit 0 -MultipleInstances IgnoreNew; $p = "
      "New-ScheduledTaskPrincipal -UserId $u -LogonType Interactive -RunLevel Limited; "
      "Register-ScheduledTask -TaskName '{}' -Action $a -Trigger $t -Settings $s -Principal $p "
      "-Force -ErrorAction Stop | Out-Null; 'OK'",
      ps_quote(exe), kLogonTaskName);
}

std::string logon_task_exe_script() {
  // Prints the program of the first action, which read_autostart_entry compares with the
  // executable.
  return fmt::format(
      "(Get-ScheduledTask -TaskName '{}' -ErrorAction SilentlyContinue).Actions[0].Execute",
      kLogonTaskName);
}

std::string remove_logon_task_script() {
  // -Confirm:$false keeps the removal from prompting, and a missing task is silently ignored.
  return fmt::format(
      "Unregister-ScheduledTask -TaskName '{}' -Confirm:$false -ErrorAction SilentlyContinue",
      kLogonTaskName);
}

std::string create_shortcut_script(std::string_view shortcut, std::string_view exe,
                                   std::string_view exe_folder) {
  return fmt::format(
      "$ws = New-Object -ComObject WScript.Shell; $l = $ws.CreateShortcut('{}'); $l.TargetPath = "
      "'{}'; $l.Arguments = '--minimized'; $l.WorkingDirectory = '{}'; $l.Description = 'TALVO "
      "Antivirus - protection au démarrage'; $l.Save()",
      ps_quote(shortcut), ps_quote(exe), ps_quote(exe_folder));
}

}  // namespace talvo::windows
