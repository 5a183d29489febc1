#pragma once

#include <functional>
#include <string>

namespace talvo {

// What protects the user right now, so that the start-up notice and log claim
// nothing that is not running.
struct RunningProtection {
  bool realtime = false;     // at least one folder is watched
  bool drive_watch = false;  // the removable-drive watcher runs
};

// Asked when the notice or the log line is written.
using RunningProtectionReader = std::function<RunningProtection()>;

struct StartupNoticeText {
  std::string kind;
  std::string title;
  std::string body;
};

StartupNoticeText startup_notice_text(const RunningProtection& running);

// The last line of the start-up sequence in the start-up log.
std::string setup_done_log_line(const RunningProtection& running);

}  // namespace talvo
