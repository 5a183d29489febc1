/*
 * Starts the resident program's features on the event-loop thread once the application exists.
 * Rule warm-up, shell integration, hosts-copy cleanup and the health, USB, update and purge loops
 * run on detached background threads, some of them switched off by SetupOptions. A scan path found
 * among the arguments is left pending. Either the main window is shown or a delayed protection
 * announcement is started. Real-time protection and the tray start in place, popup notices are
 * wired up, and a summary of the running protection is logged last.
 */
#include "app/setup_app.h"

#include <algorithm>

#include "context/app_config.h"
#include "drives/drive_watcher.h"
#include "engine/compiled_rules.h"
#include "logs/startup_log.h"
#include "network/web_protection.h"
#include "notices/notice_sink.h"
#include "realtime/realtime_protection.h"
#include "shell/autostart.h"
#include "shell/background_threads.h"
#include "shell/context_menu.h"
#include "shell/health_monitor.h"
#include "shell/main_window.h"
#include "shell/notification_popup.h"
#include "shell/pending_scan.h"
#include "shell/retention_purge.h"
#include "shell/scan_argument.h"
#include "shell/tray.h"
#include "shell/update_schedule.h"

namespace talvo {
namespace {

bool has_argument(const std::vector<std::string>& arguments, std::string_view wanted) {
  return std::ranges::find(arguments, wanted) != arguments.end();
}

void start_tray(const desktop::AppHandle& app, std::chrono::milliseconds retry_pause) {
  const std::expected<void, std::string> built = build_tray(app);
  if (built) {
    log_startup("tray: ok");
    return;
  }
  log_startup("tray: échec initial (" + built.error() + ") — nouvelles tentatives");
  // A failed first build does not stop setup; later attempts run on their own thread, which is
  // given the pause to wait between them.
  spawn_background_thread("retry_tray", [app, retry_pause] { retry_tray(app, retry_pause); });
}

// Asked afresh each time: a watched folder may vanish later.
RunningProtection running_protection() {
  return {.realtime = realtime_status_snapshot().active, .drive_watch = drive_watch_running()};
}

}  // namespace

// Real-time protection and the removable-drive watcher join this sequence
// with their own code.
void setup_app(const desktop::AppHandle& app, const std::vector<std::string>& arguments,
               const SetupOptions& options) {
  if (options.warm_up_rules) spawn_background_thread("warm_up_rules", [] { warm_up_rules(); });
  if (options.shell_integration) {
    spawn_background_thread("init_shell_integration", [] {
      maintain_autostart();
      register_context_menu();
    });
  }

  spawn_background_thread("remove_stale_hosts_copies", [] { remove_stale_hosts_copies(); });

  if (std::optional<std::string> path = scan_argument(arguments)) {
    set_pending_scan_path(std::move(*path));
  }

  // With --minimized no window is shown; the announcement waits announce_delay and is handed
  // running_protection itself, so it reads the protection state when it announces rather than now.
  if (has_argument(arguments, "--minimized")) {
    spawn_background_thread("announce_protection", [app, delay = options.announce_delay] {
      announce_protection(app, running_protection, delay);
    });
  } else if (const auto main = app->window(kMainWindowLabel)) {
    show_main_window(*main);
  }

  // The default user folders.
  if (const auto started = start_realtime({}); !started) log_startup(started.error());

  start_tray(app, options.tray_retry_pause);

  // What the features have to tell goes to the popup.
  const std::weak_ptr<desktop::Application> weak = app;
  set_notice_sink(popup_notice_sink(weak));

  if (options.health_monitor) {
    spawn_background_thread("health_monitor_loop", [app] { health_monitor_loop(app); });
  }
  spawn_background_thread("usb_watcher_loop", [weak] { usb_watcher_loop(weak); });
  if (options.update_checks) {
    spawn_background_thread("update_check_loop", [app] { update_check_loop(app); });
  }
  if (options.retention_purge) {
    spawn_background_thread("retention_purge_loop", [] { retention_purge_loop(); });
  }

  // Read after real-time protection and the tray have been started, so the line reflects their
  // outcome.
  log_startup(setup_done_log_line(running_protection()));
}

}  // namespace talvo
