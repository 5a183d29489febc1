#pragma once

#include <expected>
#include <string>
#include <vector>

#include "realtime/realtime_state.h"

namespace talvo {

// The user folders of `home` that protection looks for, in this order:
// Downloads, Desktop, Documents, Pictures, Videos, Music (their XDG locations
// where set; one that is the home itself is left out).
std::vector<std::string> looked_for_watch_folders(const std::string& home);

// Those of them that exist.
std::vector<std::string> default_watch_folders(const std::string& home);

// Restarts protection on the folders (none: the default folders). A start
// that can watch nothing is a failure that says why (with no default folder:
// which folders it looks for), and leaves protection off.
std::expected<RealtimeStatus, std::string> start_realtime(const std::vector<std::string>& folders);

// Ends the watcher and the pump; `watched` and the counters stay.
void stop_realtime();

}  // namespace talvo
