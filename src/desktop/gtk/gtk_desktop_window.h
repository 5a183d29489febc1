#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <memory>
#include <string>
#include <utility>

#include "desktop/window.h"

namespace talvo::desktop {

class GtkDesktop;

// One toplevel window with its web view. The widgets are touched on the main
// thread only; requests from other threads wait for the loop.
class GtkDesktopWindow final : public Window {
 public:
  GtkDesktopWindow(std::weak_ptr<GtkDesktop> app, std::string label);

  const std::string& label() const override { return label_; }
  std::shared_ptr<Application> application() const override;

  WindowResult show() override;
  WindowResult hide() override;
  WindowResult set_focus() override;
  WindowResult unminimize() override;
  WindowResult set_position(PhysicalPosition position) override;
  WindowResult set_always_on_top(bool on_top) override;
  std::expected<bool, std::string> is_visible() override;
  std::expected<bool, std::string> is_minimized() override;
  std::expected<std::optional<Monitor>, std::string> current_monitor() override;

  // Main thread only.
  void attach(GtkWindow* window, WebKitWebView* view);
  void detach();
  GtkWindow* gtk_window() const { return window_; }
  WebKitWebView* view() const { return view_; }
  // Sends one event to the page. Until the page has loaded the events wait,
  // the oldest dropped past a few dozen, so that a window made on demand
  // still gets the event that called for it.
  void deliver_event(const std::string& event, const std::string& payload_json);
  void page_loading();
  void page_loaded();

 private:
  // Runs `work` with the live window on the loop thread.
  template <typename T, typename Work>
  std::expected<T, std::string> on_loop(Work work);
  WindowResult request(void (*change)(GtkWindow*));

  std::weak_ptr<GtkDesktop> app_;
  std::string label_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool page_ready_ = false;                                  // main thread
  std::deque<std::pair<std::string, std::string>> waiting_;  // main thread
};

}  // namespace talvo::desktop
