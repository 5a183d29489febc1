#include "system/process_stop.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include <fmt/format.h>

#include "platform/base/french_figures.h"
#include "platform/base/unicode.h"
#include "platform/proc/executable_path.h"
#include "platform/proc/process_table.h"
#include "platform/proc/session_processes.h"

namespace talvo {
namespace {

constexpr std::array<std::string_view, 16> kProtectedNames = {
    "system",        "registry",        "smss.exe",         "csrss.exe",
    "wininit.exe",   "services.exe",    "lsass.exe",        "svchost.exe",
    "winlogon.exe",  "explorer.exe",    "dwm.exe",          "ctfmon.exe",
    "taskhostw.exe", "fontdrvhost.exe", "webkitwebprocess", "webkitnetworkprocess"};

std::string own_executable_name() {
  const std::optional<std::filesystem::path> path = platform::executable_path();
  if (!path) return {};
  return platform::to_lower_unicode(platform::replace_invalid_utf8(path->filename().native()));
}

// Only the user's own processes, and never those the system or the program
// itself needs.
bool may_stop(const platform::ProcessInfo& process, std::uint32_t own_pid, std::uint32_t own_uid) {
  return process.pid != 1 && process.pid != own_pid && !process.kernel_thread &&
         platform::is_owned_by(process, own_uid);
}

}  // namespace

bool is_protected_process_name(std::string_view lower, std::string_view own_executable) {
  if (lower.empty() ||
      lower.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) {
    return true;
  }
  if (!own_executable.empty() && lower == own_executable) return true;
  if (platform::is_desktop_session_process(lower)) return true;
  return std::ranges::find(kProtectedNames, lower) != kProtectedNames.end();
}

KillReport kill_processes_by_name(std::string_view name) {
  const std::string shown = platform::replace_invalid_utf8(name);
  const std::string lower = platform::to_lower_unicode(shown);
  if (is_protected_process_name(lower, own_executable_name())) {
    return {.killed = 0,
            .allowed = false,
            .message = fmt::format("« {} » est un processus système protégé.", shown)};
  }
  const std::uint32_t own_pid = platform::own_process_id();
  const std::uint32_t own_uid = platform::own_user_id();
  std::uint32_t killed = 0;
  for (const platform::ProcessInfo& process : platform::list_processes()) {
    if (!may_stop(process, own_pid, own_uid)) continue;
    if (platform::to_lower_unicode(platform::replace_invalid_utf8(process.name)) != lower) continue;
    if (platform::kill_process(process.pid, process.start_ticks)) ++killed;
  }
  return {.killed = killed,
          .allowed = true,
          .message = fmt::format("{} processus « {} » {}.", platform::french_count(killed), shown,
                                 killed >= 2 ? "terminés" : "terminé")};
}

}  // namespace talvo
