#pragma once

#include <span>
#include <string_view>

namespace talvo::platform {

// The processes the desktop session itself runs on: display servers,
// compositors, window managers and shells, the session bus, systemd (the
// user's own manager), the audio server, login and session managers. Stopping
// one ends or breaks the session, so they are never listed, offered to be
// closed, stopped or suspected. Names in lower case.
std::span<const std::string_view> desktop_session_process_names();

// Whether a lower-cased process name is one of them. The kernel keeps 15
// bytes of a name it gives for another user's process, so a 15-byte name
// matches every listed name it begins.
bool is_desktop_session_process(std::string_view lower_name);

}  // namespace talvo::platform
