/*
 * Reads, writes and removes the current user's three autostart registrations by running the
 * PowerShell scripts of autostart_scripts and checking the shortcut file directly.
 * read_autostart_entry compares what it finds with the executable. write_autostart_entry and
 * remove_autostart_entry fail only on the current Run value. The shortcut is skipped whenever the
 * folder path is empty.
 */
#include "windows/autostart_registrations.h"

#include <system_error>

#include "platform/base/unicode.h"
#include "platform/xdg/folders.h"
#include "windows/autostart_scripts.h"
#include "windows/powershell.h"

namespace talvo::windows {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kShortcutName = "TALVO Antivirus.lnk";

std::string trimmed(std::string_view text) {
  return std::string(platform::trim_white_space(text));
}

// A failed run gives an empty string, the same as a missing value, so the read below cannot fail.
std::string trimmed_answer(const std::string& script) {
  const platform::RunOutcome answer = run_powershell(script);
  return answer ? trimmed(*answer) : std::string();
}

bool shortcut_exists(const fs::path& folder) {
  std::error_code ignored;
  return !folder.empty() && fs::exists(folder / kShortcutName, ignored);
}

// Both checks are plain substring searches, so extra text around them still counts as current.
bool run_value_current(std::string_view run_value, std::string_view exe) {
  return run_value.find("--minimized") != std::string_view::npos &&
         run_value.find(exe) != std::string_view::npos;
}

}  // namespace

std::expected<fs::path, std::string> user_autostart_folder() {
  const std::optional<std::string> appdata = platform::environment_text("APPDATA");
  // A missing APPDATA is not an error: the empty path makes the other functions skip the shortcut.
  if (!appdata) return fs::path();
  return fs::path(*appdata) / "Microsoft/Windows/Start Menu/Programs/Startup";
}

std::expected<platform::AutostartState, std::string> read_autostart_entry(const fs::path& folder,
                                                                          std::string_view exe) {
  const std::string run_value = trimmed_answer(read_run_value_script());
  const bool shortcut = shortcut_exists(folder);
  if (run_value.empty() && !shortcut) return platform::AutostartState::absent;
  if (run_value.empty() || !run_value_current(run_value, exe) || !shortcut) {
    return platform::AutostartState::stale;
  }
  // The logon task is queried only when the other two registrations are current, which saves a
  // PowerShell run.
  const bool task_current =
      platform::equals_ignore_ascii_case(trimmed_answer(logon_task_exe_script()), exe);
  return task_current ? platform::AutostartState::current : platform::AutostartState::stale;
}

std::expected<void, std::string> write_autostart_entry(const fs::path& folder,
                                                       std::string_view exe) {
  if (platform::RunOutcome set = run_powershell(set_run_value_script(exe)); !set) {
    return std::unexpected(trimmed(set.error()));
  }
  if (!folder.empty()) {
    // The shortcut starts in the executable's own folder, and the outcome of its script is
    // ignored.
    const std::string exe_folder = fs::path(exe).parent_path().native();
    (void)run_powershell(
        create_shortcut_script((folder / kShortcutName).native(), exe, exe_folder));
  }
  (void)run_powershell(register_logon_task_script(exe));
  return {};
}

std::expected<void, std::string> remove_autostart_entry(const fs::path& folder) {
  (void)run_powershell(remove_run_value_script(kLegacyRunValueName));
  if (platform::RunOutcome removed = run_powershell(remove_run_value_script(kRunValueName));
      !removed) {
    return std::unexpected(trimmed(removed.error()));
  }
  if (!folder.empty()) {
    std::error_code ignored;
    // A shortcut that is already gone is not a failure.
    fs::remove(folder / kShortcutName, ignored);
  }
  (void)run_powershell(remove_logon_task_script());
  return {};
}

}  // namespace talvo::windows
