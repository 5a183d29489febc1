#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/proc/process_table.h"

namespace talvo::platform {

// The program's own process, as the protection rules see it.
struct OwnProcess {
  std::uint32_t pid = 0;
  std::uint32_t uid = 0;        // the real user the program runs for
  std::string executable_name;  // the file name of its executable
};

// This process.
OwnProcess own_process();

// The one list of process names that are never listed to be closed, closed,
// or stopped as a suspect, in lower case, in two parts: the core processes of
// Windows and the web view's processes (and the WebDriver that steers it);
// and those the desktop session itself runs on (display servers, compositors,
// window managers and shells, the session and accessibility buses, the user's
// systemd, the audio server, login and session managers).
std::span<const std::string_view> system_process_names();
std::span<const std::string_view> desktop_session_process_names();
bool is_desktop_session_process(std::string_view lower_name);

// Whether a lower-cased name is protected: listed above, the program's own
// executable file name (`own_executable`; none when empty), or not a process
// name at all (empty, a path). The kernel keeps 15 bytes of a name it gives
// for another user's process, so a 15-byte name matches every listed name it
// begins.
bool is_protected_process_name(std::string_view lower, std::string_view own_executable);

// Whether a process is never listed, closed or stopped: pid 1, a kernel
// thread, the program itself or a copy of it or a system program that it
// started, a process of another
// user (or of unknown owner, or running with another user's rights), one of
// the system's services, or one of the system's programs whose executable's
// name is protected.
bool is_protected_process(const ProcessInfo& process, const OwnProcess& own);

}  // namespace talvo::platform
