#pragma once

#include <string>
#include <vector>

#include "realtime/realtime_state.h"

namespace talvo {

// The user folders of `home` that exist, in this order: Downloads, Desktop,
// Documents, Pictures, Videos, Music (their XDG locations where set).
std::vector<std::string> default_watch_folders(const std::string& home);

// Restarts protection on the folders (none: the default folders). Never fails:
// a start that watches nothing shows as `active` false.
RealtimeStatus start_realtime(const std::vector<std::string>& folders);

// Ends the watcher and the pump; `watched` and the counters stay.
void stop_realtime();

}  // namespace talvo
