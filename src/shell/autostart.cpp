#include "shell/autostart.h"

#include <mutex>
#include <system_error>

#include "platform/folders.h"
#include "platform/powershell.h"
#include "platform/private_file.h"
#include "platform/unicode.h"
#include "shell/autostart_marker.h"
#include "shell/autostart_scripts.h"
#include "shell/current_exe.h"
#include "shell/startup_log.h"
#include "store/data_folder.h"

namespace talvo {
namespace {

std::mutex& autostart_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::string trimmed(std::string_view text) {
  return std::string(platform::trim_white_space(text));
}

bool file_exists(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::exists(path, ignored);
}

bool shortcut_exists() {
  const std::optional<std::filesystem::path> shortcut = startup_shortcut_path();
  return shortcut && file_exists(*shortcut);
}

void write_marker(const std::filesystem::path& marker) {
  (void)platform::replace_private_file(marker, "1");
}

void log_task_failure(const std::string& failure) {
  log_startup("autostart: tâche planifiée impossible (" + failure + ")");
}

bool enabled_unlocked() {
  return !read_run_value().empty() || shortcut_exists();
}

std::expected<void, std::string> switch_on(const std::string& exe) {
  if (platform::RunOutcome set = platform::run_powershell(set_run_value_script(exe)); !set) {
    return std::unexpected("Activation du démarrage automatique impossible : " +
                           trimmed(set.error()));
  }
  if (const std::optional<std::filesystem::path> shortcut = startup_shortcut_path()) {
    const std::string folder = std::filesystem::path(exe).parent_path().native();
    (void)platform::run_powershell(create_shortcut_script(shortcut->native(), exe, folder));
  }
  std::error_code ignored;
  std::filesystem::remove(autostart_off_marker(), ignored);
  if (std::expected<void, std::string> task = register_logon_task(exe); !task) {
    log_task_failure(task.error());
  }
  return {};
}

std::expected<void, std::string> switch_off() {
  if (platform::RunOutcome removed =
          platform::run_powershell(remove_run_value_script(kRunValueName));
      !removed) {
    return std::unexpected("Désactivation impossible : " + trimmed(removed.error()));
  }
  std::error_code ignored;
  if (const std::optional<std::filesystem::path> shortcut = startup_shortcut_path()) {
    std::filesystem::remove(*shortcut, ignored);
  }
  write_marker(autostart_off_marker());
  (void)platform::run_powershell(remove_logon_task_script());
  return {};
}

std::expected<void, std::string> set_unlocked(bool enable) {
  return enable ? switch_on(current_exe_string()) : switch_off();
}

// A registration is stale when it would not start this executable minimized.
bool registrations_current(const std::string& exe) {
  const std::string run_value = read_run_value();
  return !run_value.empty() && run_value.find("--minimized") != std::string::npos &&
         run_value.find(exe) != std::string::npos && shortcut_exists();
}

}  // namespace

std::optional<std::filesystem::path> startup_shortcut_path() {
  const std::optional<std::string> appdata = platform::environment_text("APPDATA");
  if (!appdata) return std::nullopt;
  return std::filesystem::path(*appdata) / "Microsoft/Windows/Start Menu/Programs/Startup" /
         "TALVO Antivirus.lnk";
}

std::string read_run_value() {
  const platform::RunOutcome value = platform::run_powershell(read_run_value_script());
  return value ? trimmed(*value) : std::string();
}

std::string logon_task_exe() {
  const platform::RunOutcome value = platform::run_powershell(logon_task_exe_script());
  return value ? trimmed(*value) : std::string();
}

std::expected<void, std::string> register_logon_task(const std::string& exe) {
  const platform::RunOutcome registered = platform::run_powershell(register_logon_task_script(exe));
  if (!registered) return std::unexpected(trimmed(registered.error()));
  return {};
}

bool autostart_enabled() {
  const std::lock_guard lock(autostart_mutex());
  return enabled_unlocked();
}

std::expected<void, std::string> set_autostart_enabled(bool enable) {
  const std::lock_guard lock(autostart_mutex());
  return set_unlocked(enable);
}

std::expected<bool, std::string> set_autostart_job(bool enable) {
  const std::lock_guard lock(autostart_mutex());
  if (std::expected<void, std::string> changed = set_unlocked(enable); !changed) {
    return std::unexpected(std::move(changed.error()));
  }
  return enabled_unlocked();
}

void maintain_autostart() {
  const std::lock_guard lock(autostart_mutex());
  (void)platform::run_powershell(remove_run_value_script(kLegacyRunValueName));
  (void)data_folder();
  if (!file_exists(autostart_init_marker())) {
    (void)set_unlocked(true);
    write_marker(autostart_init_marker());
    return;
  }
  // Registrations the user removed by other means are not restored.
  if (autostart_is_off() || !enabled_unlocked()) return;
  const std::string exe = current_exe_string();
  if (!registrations_current(exe)) {
    (void)set_unlocked(true);
    return;
  }
  if (platform::equals_ignore_ascii_case(logon_task_exe(), exe)) return;
  if (std::expected<void, std::string> task = register_logon_task(exe); !task) {
    log_task_failure(task.error());
  }
}

}  // namespace talvo
