#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "desktop/application.h"

namespace talvo {

struct SetupOptions {
  std::chrono::milliseconds announce_delay = std::chrono::seconds(4);
  std::chrono::milliseconds tray_retry_pause = std::chrono::seconds(3);
  bool warm_up_rules = true;
  bool shell_integration = true;  // autostart upkeep, then the context menu
  bool health_monitor = true;
  bool update_checks = true;    // at start, then as `update_frequency` says
  bool retention_purge = true;  // at start, then daily
};

// The setup hook: runs once on the event-loop thread after the configured
// windows exist and before any event is handled. `arguments` are the
// process's own, program path first.
void setup_app(const desktop::AppHandle& app, const std::vector<std::string>& arguments,
               const SetupOptions& options = {});

}  // namespace talvo
