#include "shell/autostart.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "logs/startup_log.h"
#include "platform/base/os_error.h"
#include "platform/files/file_write.h"
#include "platform/xdg/xdg_autostart.h"
#include "shell/autostart_marker.h"
#include "shell/current_exe.h"
#include "store/data_folder.h"

namespace talvo {
namespace {

using platform::AutostartState;

constexpr std::string_view kSwitchOnFailed = "Activation du démarrage automatique impossible : ";
constexpr std::string_view kSwitchOffFailed = "Désactivation impossible : ";
constexpr std::string_view kSessionRefuses = "La session ne peut pas lancer ce programme : ";

std::mutex& autostart_mutex() {
  static std::mutex mutex;
  return mutex;
}

bool file_exists(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::exists(path, ignored);
}

void write_marker(const std::filesystem::path& marker) {
  if (markers_refused()) return;
  if (auto written = platform::write_file(marker, "1", {.mode = 0600}); !written) {
    log_startup(fmt::format("démarrage automatique : le repère {} n’a pas pu être écrit ({})",
                            marker.string(), written.error().text));
  }
}

std::expected<AutostartState, std::string> state_unlocked(const std::string& exe) {
  const auto folder = platform::user_autostart_folder();
  if (!folder) return std::unexpected(folder.error());
  return platform::read_autostart_entry(*folder, exe);
}

// The entry the session could not start this executable from, read back
// through GLib as the session reads it.
std::expected<void, std::string> session_can_start(const std::string& exe) {
  if (const std::optional<std::string> refused = platform::autostart_refusal(exe)) {
    return std::unexpected(fmt::format("{}{}.", kSessionRefuses, *refused));
  }
  return {};
}

std::expected<void, std::string> switch_on(const std::string& exe) {
  if (exe.empty()) {
    return std::unexpected(fmt::format(
        "{}le chemin du programme est inconnu ou n’est pas en UTF-8.", kSwitchOnFailed));
  }
  if (std::expected<void, std::string> startable = session_can_start(exe); !startable) {
    return startable;
  }
  const auto folder = platform::user_autostart_folder();
  if (!folder) return std::unexpected(std::string(kSwitchOnFailed) + folder.error());
  if (auto written = platform::write_autostart_entry(*folder, exe); !written) {
    return std::unexpected(std::string(kSwitchOnFailed) + written.error());
  }
  std::error_code failed;
  if (!markers_refused() && !std::filesystem::remove(autostart_off_marker(), failed) && failed) {
    // The entry is written: the session starts the program whatever the marker says.
    log_startup(fmt::format("démarrage automatique : le repère {} n’a pas pu être retiré ({})",
                            autostart_off_marker().string(),
                            platform::os_error_text(failed.value())));
  }
  return {};
}

std::expected<void, std::string> switch_off() {
  const auto folder = platform::user_autostart_folder();
  if (!folder) return std::unexpected(std::string(kSwitchOffFailed) + folder.error());
  if (auto removed = platform::remove_autostart_entry(*folder); !removed) {
    return std::unexpected(std::string(kSwitchOffFailed) + removed.error());
  }
  // Made for the marker; one that cannot be made fails its write, which is logged.
  (void)data_folder();
  write_marker(autostart_off_marker());
  return {};
}

std::expected<void, std::string> set_unlocked(bool enable) {
  return enable ? switch_on(current_exe_string()) : switch_off();
}

// An entry the session cannot start this executable from never reads on.
std::expected<bool, std::string> enabled_unlocked() {
  const std::string exe = current_exe_string();
  const std::expected<AutostartState, std::string> state = state_unlocked(exe);
  if (!state) return std::unexpected("État du démarrage automatique illisible : " + state.error());
  if (*state == AutostartState::absent) return false;
  if (exe.empty()) return true;
  if (std::expected<void, std::string> startable = session_can_start(exe); !startable) {
    return std::unexpected(std::move(startable.error()));
  }
  return true;
}

}  // namespace

std::expected<bool, std::string> autostart_enabled() {
  const std::lock_guard lock(autostart_mutex());
  return enabled_unlocked();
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
  // The user's choice is kept in the markers: without them the session's
  // autostart is left as it is.
  if (markers_refused()) return;
  // Made for the markers; one that cannot be made fails their write, which is logged.
  (void)data_folder();
  // Upkeep at start, with nobody to answer: a failure goes to the start-up log.
  if (!file_exists(autostart_init_marker())) {
    log_if_failed(set_unlocked(true));
    write_marker(autostart_init_marker());
    return;
  }
  if (autostart_is_off()) return;
  // An entry the user removed or switched off by other means is not restored.
  const std::string exe = current_exe_string();
  if (state_unlocked(exe) == AutostartState::stale) log_if_failed(set_unlocked(true));
}

}  // namespace talvo
