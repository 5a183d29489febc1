#pragma once

#include <string>
#include <string_view>

namespace talvo::windows {

// The registry value, logon task and Startup shortcut of autostart. Outside
// texts (paths) go through ps_quote here; the fixed names stand as they are.
inline constexpr std::string_view kRunKey =
    R"(HKCU:\Software\Microsoft\Windows\CurrentVersion\Run)";
inline constexpr std::string_view kRunValueName = "TALVO Antivirus";
inline constexpr std::string_view kLegacyRunValueName = "TalvoAntivirus";
inline constexpr std::string_view kLogonTaskName = "TALVO Antivirus - ouverture de session";

std::string read_run_value_script();
std::string set_run_value_script(std::string_view exe);
std::string remove_run_value_script(std::string_view value_name);
std::string register_logon_task_script(std::string_view exe);
std::string logon_task_exe_script();
std::string remove_logon_task_script();
std::string create_shortcut_script(std::string_view shortcut, std::string_view exe,
                                   std::string_view exe_folder);

}  // namespace talvo::windows
