/*
 * Implements GtkDesktopWindow. Each public request locks the weak application pointer and runs its
 * work on the application's loop. A request fails with a message once the application or the GTK
 * window is gone. attach and detach set and clear the widget pointers on the main thread, and
 * on_loop checks window_ there, so a request made after detach reports that the window no longer
 * exists. Page events wait in waiting_ until page_loaded, up to kMostWaitingEvents with the oldest
 * evicted, and are then delivered in their posting order.
 */
#include "desktop/gtk/gtk_desktop_window.h"

#include <fmt/format.h>

#include "desktop/gtk/gtk_desktop.h"
#include "desktop/gtk/script_bridge.h"

namespace talvo::desktop {
namespace {

// With 64 events already waiting, a 65th evicts the oldest, so a page that never loads holds at
// most 64.
constexpr std::size_t kMostWaitingEvents = 64;

std::unexpected<std::string> ended() {
  return std::unexpected(std::string("the application has ended"));
}

}  // namespace

GtkDesktopWindow::GtkDesktopWindow(std::weak_ptr<GtkDesktop> app, std::string label)
    : app_(std::move(app)), label_(std::move(label)) {}

std::shared_ptr<Application> GtkDesktopWindow::application() const {
  return app_.lock();
}

template <typename T, typename Work>
std::expected<T, std::string> GtkDesktopWindow::on_loop(Work work) {
  // Holding this shared_ptr keeps the desktop and its loop alive for the whole request.
  const std::shared_ptr<GtkDesktop> app = app_.lock();
  if (!app) return ended();
  return run_on_loop(app->loop(), [&]() -> std::expected<T, std::string> {
    // window_ is read on the loop thread, the same thread where attach and detach write it, so
    // this check sees the current state.
    if (window_ == nullptr) {
      return std::unexpected(fmt::format("window `{}` no longer exists", label_));
    }
    return work(window_);
  });
}

// Takes only a capture-less function pointer; the lambdas in show, hide, set_focus and unminimize
// convert to it implicitly.
WindowResult GtkDesktopWindow::request(void (*change)(GtkWindow*)) {
  return on_loop<void>([change](GtkWindow* window) -> WindowResult {
    change(window);
    return {};
  });
}

WindowResult GtkDesktopWindow::show() {
  return request([](GtkWindow* window) { gtk_widget_show(GTK_WIDGET(window)); });
}

WindowResult GtkDesktopWindow::hide() {
  return request([](GtkWindow* window) { gtk_widget_hide(GTK_WIDGET(window)); });
}

WindowResult GtkDesktopWindow::set_focus() {
  return request([](GtkWindow* window) { gtk_window_present(window); });
}

WindowResult GtkDesktopWindow::unminimize() {
  return request([](GtkWindow* window) { gtk_window_deiconify(window); });
}

WindowResult GtkDesktopWindow::set_position(PhysicalPosition position) {
  return on_loop<void>([position](GtkWindow* window) -> WindowResult {
    // GTK 3 places windows in logical pixels, at a whole-number scale.
    const int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window)));
    // For example, position (301, 200) at scale 2 moves the window to (150, 100): the integer
    // division drops the odd physical pixel. The max with 1 keeps a reported scale of 0 from
    // dividing by zero.
    gtk_window_move(window, position.x / scale, position.y / scale);
    return {};
  });
}

WindowResult GtkDesktopWindow::set_always_on_top(bool on_top) {
  return on_loop<void>([on_top](GtkWindow* window) -> WindowResult {
    gtk_window_set_keep_above(window, on_top);
    return {};
  });
}

std::expected<bool, std::string> GtkDesktopWindow::is_visible() {
  return on_loop<bool>([](GtkWindow* window) -> std::expected<bool, std::string> {
    return gtk_widget_get_visible(GTK_WIDGET(window)) != FALSE;
  });
}

std::expected<bool, std::string> GtkDesktopWindow::is_minimized() {
  return on_loop<bool>([](GtkWindow* window) -> std::expected<bool, std::string> {
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
    // A window that is not yet realized has no GdkWindow, so it counts as not minimized.
    if (surface == nullptr) return false;
    return (gdk_window_get_state(surface) & GDK_WINDOW_STATE_ICONIFIED) != 0;
  });
}

std::expected<std::optional<Monitor>, std::string> GtkDesktopWindow::current_monitor() {
  using Answer = std::expected<std::optional<Monitor>, std::string>;
  return on_loop<std::optional<Monitor>>([](GtkWindow* window) -> Answer {
    // Realizing creates the GdkWindow, so a monitor can be found even for a window that has never
    // been shown.
    gtk_widget_realize(GTK_WIDGET(window));
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
    if (surface == nullptr) return std::nullopt;
    GdkMonitor* monitor =
        gdk_display_get_monitor_at_window(gtk_widget_get_display(GTK_WIDGET(window)), surface);
    if (monitor == nullptr) return std::nullopt;
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    // GTK 3 reports logical geometry; the popup is placed in physical pixels.
    const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
    // For example, logical geometry (1920, 0, 1280×800) at scale 2 becomes (3840, 0, 2560×1600)
    // with scale 2.0.
    return Monitor{area.x * scale, area.y * scale, static_cast<std::uint32_t>(area.width * scale),
                   static_cast<std::uint32_t>(area.height * scale), static_cast<double>(scale)};
  });
}

void GtkDesktopWindow::attach(GtkWindow* window, WebKitWebView* view) {
  // Until this runs, window_ is null and every request fails with "no longer exists", while
  // deliver_event drops events.
  window_ = window;
  view_ = view;
}

void GtkDesktopWindow::detach() {
  // After this, requests fail and events for the page are dropped rather than queued.
  window_ = nullptr;
  view_ = nullptr;
}

void GtkDesktopWindow::deliver_event(const std::string& event, const std::string& payload_json) {
  // Without a view the event is dropped, not queued.
  if (view_ == nullptr) return;
  if (page_ready_) {
    ScriptBridge::deliver_event(view_, event, payload_json);
    return;
  }
  if (waiting_.size() == kMostWaitingEvents) waiting_.pop_front();
  waiting_.emplace_back(event, payload_json);
}

void GtkDesktopWindow::page_loading() {
  // Events sent while a new page loads are held until page_loaded is called again.
  page_ready_ = false;
}

void GtkDesktopWindow::page_loaded() {
  page_ready_ = true;
  // Delivers the waiting events oldest first. The view_ check stops the flush if the window is
  // detached, and any events not yet sent stay queued.
  while (!waiting_.empty() && view_ != nullptr) {
    const auto [event, payload] = std::move(waiting_.front());
    waiting_.pop_front();
    ScriptBridge::deliver_event(view_, event, payload);
  }
}

}  // namespace talvo::desktop
