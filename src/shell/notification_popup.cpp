#include "shell/notification_popup.h"

#include <thread>

#include "context/app_config.h"
#include "shell/main_window.h"
#include "shell/popup_placement.h"

namespace talvo {
namespace {

// Visible and not minimised means the user is looking: no notice then. A
// question that fails counts as in view.
bool main_window_in_view(const desktop::AppHandle& app) {
  const std::shared_ptr<desktop::Window> main = app->window(kMainWindowLabel);
  if (!main) return false;
  const std::expected<bool, std::string> visible = main->is_visible();
  if (visible && !*visible) return false;
  const std::expected<bool, std::string> minimized = main->is_minimized();
  return !(minimized && *minimized);
}

void place_at_bottom_right(desktop::Window& popup) {
  const auto monitor = popup.current_monitor();
  if (!monitor || !*monitor) return;
  // Fails only once the popup is gone, which nobody sees then.
  (void)popup.set_position(popup_position(**monitor));
}

// The popup window `notify`: hidden, borderless, transparent, always on top,
// never in the task bar and never taking the focus.
desktop::WindowConfig notify_window_config() {
  desktop::WindowConfig config;
  config.label = std::string(kNotifyWindowLabel);
  config.page = "index.html#notify";
  config.title = "TALVO";
  config.width = kPopupWidth;
  config.height = kPopupHeight;
  config.visible = false;
  config.resizable = false;
  config.decorations = false;
  config.shadow = false;
  config.always_on_top = true;
  config.skip_taskbar = true;
  config.transparent = true;
  config.focused = false;
  return config;
}

}  // namespace

std::expected<std::shared_ptr<desktop::Window>, std::string> ensure_notify_window(
    const desktop::AppHandle& app) {
  if (auto popup = app->window(kNotifyWindowLabel)) return popup;
  auto created = app->create_window(notify_window_config());
  if (created) return created;
  // Another thread may have made it meanwhile.
  if (auto popup = app->window(kNotifyWindowLabel)) return popup;
  return created;
}

void show_notification(const desktop::AppHandle& app, Notice notice) {
  if (!app || !notice_allowed(settings_get(), notice.cause)) return;
  if (main_window_in_view(app)) return;
  const auto popup = ensure_notify_window(app);
  if (!popup) return;
  place_at_bottom_right(**popup);
  // A window request fails only once the window is gone: nothing to show then.
  (void)(*popup)->show();
  (void)(*popup)->set_always_on_top(true);
  app->emit("notify_show", notice_to_value(notice));
}

NoticeSink popup_notice_sink(const std::weak_ptr<desktop::Application>& app) {
  return [app](const Notice& notice) {
    const desktop::AppHandle running = app.lock();
    if (!running) return;
    if (notice.tell_pages) running->emit("threat_notice", notice_to_value(notice));
    show_notification(running, notice);
  };
}

void notify_info(const std::shared_ptr<desktop::Window>& window, std::string_view title,
                 std::string_view body) {
  if (!window) return;
  Notice notice = build_notice("info", title, body);
  notice.cause = NoticeCause::user_task;
  show_notification(window->application(), std::move(notice));
}

void handle_notify_action(const desktop::AppHandle& app, std::string_view action) {
  if (!app) return;
  // Fails only once the popup is gone, which hides it as well.
  if (const auto popup = app->window(kNotifyWindowLabel)) (void)popup->hide();
  const std::shared_ptr<desktop::Window> main = app->window(kMainWindowLabel);
  if (!main) return;
  show_main_window(*main);
  if (action == "open") {
    app->emit("tray_action", "open_quarantine");
  } else if (action == "scan") {
    app->emit("tray_action", "scan_quick");
  } else if (action == "optimize") {
    app->emit("tray_action", "optimize");
  } else if (action == "download") {
    app->emit("tray_action", "open_updates");
  }
}

void announce_protection(const desktop::AppHandle& app, const RunningProtectionReader& running,
                         std::chrono::milliseconds delay) {
  std::this_thread::sleep_for(delay);
  const StartupNoticeText notice = startup_notice_text(running());
  show_notification(app, build_notice(notice.kind, notice.title, notice.body));
}

}  // namespace talvo
