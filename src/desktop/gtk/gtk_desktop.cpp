/*
 * Runs the desktop on GTK. GtkDesktop owns the labelled windows in a map guarded by
 * windows_mutex_, plus the router, the script bridge, the web context and the trays.
 * run_gtk_desktop claims the single instance, initialises GTK and creates the desktop under a
 * shared pointer, because weak_from_this is used from start onwards. It then starts it, hands the
 * listener over, runs setup and enters the loop. Each window's GTK signals carry weak bindings, so
 * they keep neither side alive, and on "destroy" the window is detached and dropped from the map.
 * Requests from other threads go through run_on_loop.
 */
#include "desktop/gtk/gtk_desktop.h"

#include <glib-unix.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "context/permissions.h"
#include "desktop/gtk/callback_guard.h"
#include "desktop/gtk/file_dialogs.h"
#include "desktop/gtk/gtk_desktop_window.h"
#include "desktop/gtk/opener.h"
#include "desktop/gtk/script_bridge.h"
#include "desktop/gtk/single_instance.h"
#include "desktop/gtk/web_view.h"
#include "desktop/standard_operations.h"
#include "platform/base/unicode.h"
#include "platform/xdg/folders.h"

namespace talvo::desktop {
namespace {

struct WindowBinding {
  std::weak_ptr<GtkDesktop> app;
  std::weak_ptr<GtkDesktopWindow> window;
};

// Destroy notifier for one signal connection; each connection owns its own copy of the binding.
void free_window_binding(gpointer data, GClosure*) {
  delete static_cast<WindowBinding*>(data);
}

// The event reaches the program's handler; true when it kept the window open.
bool deliver_window_event(const WindowBinding& binding, WindowEvent::Kind kind) {
  const auto app = binding.app.lock();
  const auto window = binding.window.lock();
  // If either side is already gone, the event is dropped and the window is not kept.
  if (!app || !window) return false;
  WindowEvent event{kind};
  app->window_event(window, event);
  return event.prevent_close;
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  bool kept = false;
  guarded_callback(
      [&] {
        kept = deliver_window_event(*static_cast<WindowBinding*>(data),
                                    WindowEvent::Kind::close_requested);
      },
      "window close");
  // TRUE stops GTK's default handling, which would destroy the window; a handler that throws
  // leaves kept false, so the window closes.
  return kept ? TRUE : FALSE;
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  guarded_callback([&] {
    deliver_window_event(*static_cast<WindowBinding*>(data), WindowEvent::Kind::focused);
  });
  // FALSE lets GTK's other focus handlers run too.
  return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  guarded_callback([&] {
    deliver_window_event(*static_cast<WindowBinding*>(data), WindowEvent::Kind::unfocused);
  });
  return FALSE;
}

void on_destroy(GtkWidget*, gpointer data) {
  const auto& binding = *static_cast<WindowBinding*>(data);
  guarded_callback([&] {
    const auto window = binding.window.lock();
    if (!window) return;
    // Detached before it leaves the map, so a handle someone still holds no longer points at the
    // widgets being destroyed.
    window->detach();
    if (const auto app = binding.app.lock()) app->forget_window(window->label());
  });
}

GdkPixbuf* icon_pixbuf(const Icon& icon) {
  // GBytes takes its own copy of the pixels and the pixbuf holds a reference to it, so ours is
  // dropped at once. Rows are width × 4 bytes with alpha.
  GBytes* pixels = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
  g_bytes_unref(pixels);
  return pixbuf;
}

void apply_size(GtkWindow* window, const WindowSpec& shape) {
  gtk_window_set_default_size(window, static_cast<int>(shape.width),
                              static_cast<int>(shape.height));
  GdkGeometry limits{};
  int hints = 0;
  // A minimum is set only when either side is positive.
  if (shape.min_width > 0 || shape.min_height > 0) {
    limits.min_width = static_cast<int>(shape.min_width);
    limits.min_height = static_cast<int>(shape.min_height);
    hints |= GDK_HINT_MIN_SIZE;
  }
  // A maximum on one side only leaves the other capped at G_MAXINT16; max_width 800 alone gives a
  // height cap of 32767.
  if (shape.max_width || shape.max_height) {
    limits.max_width = static_cast<int>(shape.max_width.value_or(G_MAXINT16));
    limits.max_height = static_cast<int>(shape.max_height.value_or(G_MAXINT16));
    hints |= GDK_HINT_MAX_SIZE;
  }
  if (hints != 0) gtk_window_set_geometry_hints(window, nullptr, &limits, GdkWindowHints(hints));
  // A size request pins a fixed window at exactly its configured width and height.
  if (!shape.resizable) {
    gtk_widget_set_size_request(GTK_WIDGET(window), static_cast<int>(shape.width),
                                static_cast<int>(shape.height));
  }
  gtk_window_set_resizable(window, shape.resizable);
  if (shape.centered) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
}

void apply_style(GtkWindow* window, const WindowSpec& shape) {
  gtk_window_set_title(window, shape.title.c_str());
  gtk_window_set_decorated(window, shape.decorations);
  gtk_window_set_deletable(window, shape.closable);
  gtk_window_set_keep_above(window, shape.always_on_top);
  gtk_window_set_skip_taskbar_hint(window, shape.skip_taskbar);
  // skip_taskbar hides the window from the pager as well.
  gtk_window_set_skip_pager_hint(window, shape.skip_taskbar);
  gtk_window_set_focus_on_map(window, shape.focus_on_show);
  gtk_window_set_accept_focus(window, shape.focusable);
  // A window that may not be minimised gets the dialog type hint.
  if (!shape.minimizable) gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);
  if (shape.maximized) gtk_window_maximize(window);
  if (shape.fullscreen) gtk_window_fullscreen(window);
  if (shape.visible_on_all_workspaces) gtk_window_stick(window);
  // Uses the screen's RGBA visual when there is one; app-paintable stops GTK painting an opaque
  // background.
  if (shape.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window));
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) {
      gtk_widget_set_visual(GTK_WIDGET(window), visual);
    }
    gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
  }
}

void connect_window(GtkWidget* toplevel, const WindowBinding& binding) {
  const auto connect = [&](const char* signal, GCallback callback) {
    // Each signal gets its own heap copy of the binding, freed when that connection goes.
    g_signal_connect_data(toplevel, signal, callback, new WindowBinding(binding),
                          free_window_binding, GConnectFlags(0));
  };
  connect("delete-event", G_CALLBACK(on_delete));
  connect("focus-in-event", G_CALLBACK(on_focus_in));
  connect("focus-out-event", G_CALLBACK(on_focus_out));
  connect("destroy", G_CALLBACK(on_destroy));
}

}  // namespace

GtkDesktop::GtkDesktop(const AppContext& context, DesktopOptions options)
    : context_(context), options_(std::move(options)) {}

GtkDesktop::~GtkDesktop() = default;

// Order matters: the router and bridge exist before the web context, and that exists before any
// window. The first window that fails aborts start, and windows already made stay.
std::expected<void, std::string> GtkDesktop::start(bool automation) {
  automation_ = automation;
  bridge_ = std::make_unique<ScriptBridge>(weak_from_this());
  build_router();
  web_context_ = create_web_context(*this);
  for (const talvo::WindowConfig& config : context_.config.windows) {
    if (!config.create_at_start) continue;
    auto made = make_window(window_spec(config));
    if (!made) return std::unexpected(made.error());
  }
  return {};
}

void GtkDesktop::build_router() {
  router_.permissions = {is_operation_allowed, opener_allows};
  const AppInfo info{context_.config.product_name, context_.config.version,
                     context_.config.identifier};
  add_standard_operations(router_.operations, info, weak_from_this());
  // The opener, dialog and notification operations are added only when their plug-in was enabled
  // on the builder.
  if (options_.opener) add_opener_operations(router_.operations);
  if (options_.dialogs) add_dialog_operations(router_.operations);
  if (options_.notifications) add_notification_operations(router_.operations);
  router_.commands = options_.commands;
}

std::expected<std::shared_ptr<GtkDesktopWindow>, std::string> GtkDesktop::make_window(
    const WindowSpec& shape) {
  {
    std::lock_guard lock(windows_mutex_);
    // A label already in the map is refused before any widget is made.
    if (windows_.contains(shape.label)) {
      return std::unexpected(fmt::format("a window labelled `{}` already exists", shape.label));
    }
  }
  auto window = std::make_shared<GtkDesktopWindow>(weak_from_this(), shape.label);
  auto* toplevel = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  apply_size(toplevel, shape);
  apply_style(toplevel, shape);
  if (const std::optional<Icon> icon = default_window_icon()) {
    GdkPixbuf* pixbuf = icon_pixbuf(*icon);
    gtk_window_set_icon(toplevel, pixbuf);
    // The window keeps its own reference to the icon.
    g_object_unref(pixbuf);
  }
  WebKitWebView* view = create_web_view(*this, web_context_, window, shape);
  gtk_container_add(GTK_CONTAINER(toplevel), GTK_WIDGET(view));
  gtk_widget_show(GTK_WIDGET(view));
  if (shape.focus_on_show) gtk_widget_grab_focus(GTK_WIDGET(view));
  // The window is attached, connected and registered before it is shown, so events during showing
  // find it in the map.
  window->attach(toplevel, view);
  connect_window(GTK_WIDGET(toplevel), {weak_from_this(), window});
  {
    std::lock_guard lock(windows_mutex_);
    windows_.emplace(shape.label, window);
  }
  if (shape.visible) gtk_widget_show(GTK_WIDGET(toplevel));
  return window;
}

std::shared_ptr<Window> GtkDesktop::window(std::string_view label) {
  std::lock_guard lock(windows_mutex_);
  const auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second;
}

std::expected<std::shared_ptr<Window>, std::string> GtkDesktop::create_window(
    const WindowConfig& config) {
  // Runs on the loop thread and waits there, so capturing `config` by reference stays valid.
  return run_on_loop(loop_, [&]() -> std::expected<std::shared_ptr<Window>, std::string> {
    auto made = make_window(window_spec(config));
    if (!made) return std::unexpected(made.error());
    return std::shared_ptr<Window>(*made);
  });
}

void GtkDesktop::emit(std::string_view event, const Json& payload) {
  // The name is sanitised and the payload serialised on the caller's thread, so the caller's Json
  // need not outlive the call.
  std::string name = platform::replace_invalid_utf8(event);
  std::string json = to_compact_json(payload);
  if (loop_.is_loop_thread()) {
    deliver_event(name, json);
    return;
  }
  // Posted with a weak pointer: if the desktop is gone when the work runs, or the post is refused,
  // the event is dropped.
  loop_.post([self = weak_from_this(), name = std::move(name), json = std::move(json)] {
    if (const auto app = self.lock()) app->deliver_event(name, json);
  });
}

void GtkDesktop::deliver_event(const std::string& event, const std::string& payload_json) {
  std::vector<std::shared_ptr<GtkDesktopWindow>> targets;
  {
    std::lock_guard lock(windows_mutex_);
    // The targets are copied under the lock and delivered outside it, so the mutex, which is not
    // recursive, is not held while window code runs.
    for (const auto& [label, window] : windows_) targets.push_back(window);
  }
  for (const auto& window : targets) window->deliver_event(event, payload_json);
}

std::optional<Icon> GtkDesktop::default_window_icon() const {
  if (context_.default_icon == nullptr) return std::nullopt;
  const WindowIcon& icon = *context_.default_icon;
  // A copy of the 32×32 icon, 4096 bytes.
  return Icon{WindowIcon::kWidth, WindowIcon::kHeight,
              std::vector<unsigned char>(icon.rgba.begin(), icon.rgba.end())};
}

WindowResult GtkDesktop::add_tray(TrayConfig config) {
  return run_on_loop(loop_, [&]() -> WindowResult {
    for (const auto& tray : trays_) {
      // Tray ids must be unique; a repeated id is refused.
      if (tray_id(*tray) == config.id) {
        return std::unexpected(fmt::format("tray `{}` already exists", config.id));
      }
    }
    auto tray = create_status_notifier_item(std::move(config));
    if (!tray) return std::unexpected(tray.error());
    trays_.push_back(std::move(*tray));
    return {};
  });
}

bool GtkDesktop::tray_shown() {
  const std::expected<bool, std::string> shown =
      run_on_loop(loop_, [&]() -> std::expected<bool, std::string> {
        return std::ranges::any_of(trays_, [](const StatusNotifierItemPtr& tray) {
          return status_notifier_item_drawn(*tray);
        });
      });
  // Answers false when no tray is drawn or the loop has stopped.
  return shown.value_or(false);
}

void GtkDesktop::exit(int code) {
  auto quit = [self = weak_from_this(), code] {
    // Stores the code for run_loop to return, then makes gtk_main return.
    if (const auto app = self.lock()) app->exit_code_ = code;
    gtk_main_quit();
  };
  if (loop_.is_loop_thread()) {
    quit();
  } else if (!loop_.post(std::move(quit))) {
    // std::_Exit skips destructors and atexit handlers.
    std::_Exit(code);  // the loop is gone: nothing is left to clean up
  }
}

int GtkDesktop::run_loop() {
  gtk_main();
  // Stopped after gtk_main returns, so later posts are refused and run_on_loop callers get
  // kEventLoopStopped instead of waiting.
  loop_.stop();
  return exit_code_;
}

void GtkDesktop::window_event(const std::shared_ptr<GtkDesktopWindow>& window, WindowEvent& event) {
  // Without a handler the event stays as constructed.
  if (options_.window_events) options_.window_events(window, event);
}

void GtkDesktop::forget_window(const std::string& label) {
  bool none_left = false;
  {
    std::lock_guard lock(windows_mutex_);
    windows_.erase(label);
    none_left = windows_.empty();
  }
  // Under WebDriver the session closes the windows, and that ends the program.
  if (automation_ && none_left) gtk_main_quit();
}

// Prefers the window labelled "main", else the first entry of windows_; null when there is none.
WebKitWebView* GtkDesktop::automation_view() {
  std::lock_guard lock(windows_mutex_);
  const auto main = windows_.find(std::string_view("main"));
  if (main != windows_.end()) return main->second->view();
  return windows_.empty() ? nullptr : windows_.begin()->second->view();
}

std::expected<int, std::string> run_gtk_desktop(const AppContext& context, DesktopOptions options,
                                                const std::vector<std::string>& arguments) {
  std::optional<SingleInstance> instance;
  // The claim comes before GTK starts, so a second start hands its arguments over and answers 0
  // without needing a display. `instance` lives until the loop returns, which holds the claim for
  // the whole run.
  if (options.single_instance) {
    std::expected<SingleInstance, HandedOver> claimed =
        claim_single_instance(context.config.identifier, arguments);
    if (!claimed) return 0;  // the running instance has the arguments now
    instance.emplace(std::move(*claimed));
  }
  // Null arguments keep GTK from parsing the program's command line.
  if (!gtk_init_check(nullptr, nullptr)) {
    return std::unexpected(std::string(
        "aucun affichage graphique n’est disponible (variable DISPLAY ou WAYLAND_DISPLAY absente "
        "ou serveur injoignable)"));
  }
  auto desktop = std::make_shared<GtkDesktop>(context, std::move(options));
  // Automation is on only when the variable is exactly "1".
  const bool automation = platform::environment_text(kAutomationVariable) == "1";
  if (auto started = desktop->start(automation); !started) {
    return std::unexpected(started.error());
  }
  // Listening starts after start, so the callback sees the windows made at start.
  if (instance) instance->listen(desktop, *desktop->options().single_instance);
  if (desktop->options().setup) {
    // A setup that throws is reported and the loop still runs.
    guarded_callback([&] { desktop->options().setup(desktop); }, "setup");
  }
  return desktop->run_loop();
}

}  // namespace talvo::desktop
