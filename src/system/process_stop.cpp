/*
 * Ends by force the processes of one program, found by its name in any letter case.
 * kill_processes_by_name lowers the name and refuses it when it is the program's own name, or when
 * it is a protected name that no user process bears. Otherwise it picks the matching processes
 * with program_processes, ends each one and reports the count in French.
 */
#include "system/process_stop.h"

#include <cstdint>

#include <fmt/format.h>

#include "french/figures.h"
#include "platform/base/unicode.h"
#include "platform/proc/program_name.h"

namespace talvo {

std::vector<platform::ProcessInfo> program_processes(
    const std::vector<platform::ProcessInfo>& table, std::string_view lower,
    const platform::OwnProcess& own) {
  std::vector<platform::ProcessInfo> chosen;
  for (const platform::ProcessInfo& process : table) {
    if (platform::is_protected_process(process, own)) continue;
    const std::string name = platform::replace_invalid_utf8(platform::program_name(process));
    // Both sides are lowered by the same function after invalid UTF-8 is replaced, so "Firefox"
    // matches a program named firefox.
    if (platform::to_lower_unicode(name) == lower) chosen.push_back(process);
  }
  return chosen;
}

KillReport kill_processes_by_name(std::string_view name) {
  const std::string shown = platform::replace_invalid_utf8(name);
  const std::string lower = platform::to_lower_unicode(shown);
  const platform::OwnProcess own = platform::own_process();
  // Closing by the program's own name would close its other copies too.
  const bool own_name =
      !own.executable_name.empty() &&
      lower == platform::to_lower_unicode(platform::replace_invalid_utf8(own.executable_name));
  // With the program's own name, the process table is never read.
  const std::vector<platform::ProcessInfo> chosen =
      own_name ? std::vector<platform::ProcessInfo>{}
               : program_processes(platform::list_processes(), lower, own);
  // A listed name refuses only when no program of the user's bears it.
  if (own_name ||
      (chosen.empty() && platform::is_protected_process_name(lower, own.executable_name))) {
    return {.killed = 0,
            .allowed = false,
            .message = fmt::format("« {} » est un processus système protégé.", shown)};
  }
  std::uint32_t killed = 0;
  for (const platform::ProcessInfo& process : chosen) {
    // Only calls that succeed are counted; a failure is not reported separately.
    if (platform::kill_process(process.pid, process.start_ticks)) ++killed;
  }
  return {.killed = killed,
          .allowed = true,
          .message = fmt::format("{} processus « {} » {}.", french::count(killed), shown,
                                 killed >= 2 ? "terminés" : "terminé")};
}

}  // namespace talvo
