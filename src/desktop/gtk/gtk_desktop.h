/*
 * Declares the GTK implementation of Application. It owns the context, the options, a
 * GtkEventLoop, the page router, the script bridge, the WebKit web context, the windows keyed by
 * label and the tray items. run_gtk_desktop builds it, and then calls start and run_loop on the
 * main thread. Window requests from other threads reach the toolkit only through loop(). The
 * windows call window_event and forget_window from their handlers on the main thread. windows_ is
 * guarded by windows_mutex_, while trays_ is used from the main thread only.
 */
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "context/app_context.h"
#include "desktop/application.h"
#include "desktop/gtk/desktop_builder.h"
#include "desktop/gtk/gtk_event_loop.h"
#include "desktop/gtk/status_notifier_item.h"
#include "desktop/gtk/window_spec.h"
#include "desktop/page_bridge.h"

namespace talvo::desktop {

class GtkDesktopWindow;
class ScriptBridge;

std::expected<int, std::string> run_gtk_desktop(const AppContext& context, DesktopOptions options,
                                                const std::vector<std::string>& arguments);

// The running application. Its toolkit objects are touched on the main thread
// only; every other thread reaches them through the loop.
class GtkDesktop final : public Application, public std::enable_shared_from_this<GtkDesktop> {
 public:
  GtkDesktop(const AppContext& context, DesktopOptions options);
  GtkDesktop(const GtkDesktop&) = delete;
  GtkDesktop& operator=(const GtkDesktop&) = delete;
  ~GtkDesktop() override;

  std::shared_ptr<Window> window(std::string_view label) override;
  std::expected<std::shared_ptr<Window>, std::string> create_window(
      const WindowConfig& config) override;
  void emit(std::string_view event, const Json& payload) override;
  std::optional<Icon> default_window_icon() const override;
  WindowResult add_tray(TrayConfig config) override;
  bool tray_shown() override;
  void exit(int code) override;

  // Main thread, from run_gtk_desktop.
  std::expected<void, std::string> start(bool automation);
  int run_loop();

  GtkEventLoop& loop() { return loop_; }
  const AppContext& context() const { return context_; }
  const DesktopOptions& options() const { return options_; }
  const PageRouter& router() const { return router_; }
  // Dereferences bridge_ without a check, so bridge_ must already be set before this is called.
  ScriptBridge& bridge() { return *bridge_; }
  bool automation() const { return automation_; }

  // Main thread: the window's own handlers call these.
  void window_event(const std::shared_ptr<GtkDesktopWindow>& window, WindowEvent& event);
  void forget_window(const std::string& label);
  // The view handed to a WebDriver session.
  WebKitWebView* automation_view();

 private:
  std::expected<std::shared_ptr<GtkDesktopWindow>, std::string> make_window(
      const WindowSpec& shape);
  void build_router();
  void deliver_event(const std::string& event, const std::string& payload_json);

  AppContext context_;
  DesktopOptions options_;
  // Built together with the desktop and bound to the thread that builds it, so a GtkDesktop must
  // be constructed on the thread that runs the main loop: is_loop_thread compares against that
  // thread.
  GtkEventLoop loop_;
  PageRouter router_;
  std::unique_ptr<ScriptBridge> bridge_;
  WebKitWebContext* web_context_ = nullptr;
  bool automation_ = false;
  int exit_code_ = 0;

  // Mutable so that const members can lock it while reading windows_.
  mutable std::mutex windows_mutex_;
  // The transparent std::less<> lets window(std::string_view) look a label up without building a
  // std::string.
  std::map<std::string, std::shared_ptr<GtkDesktopWindow>, std::less<>> windows_;
  std::vector<StatusNotifierItemPtr> trays_;  // main thread
};

}  // namespace talvo::desktop
