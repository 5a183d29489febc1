/*
 * Chained setters. Each stores one plug-in or handler in options_ and returns the builder, and a
 * later call replaces an earlier value. run hands the collected options to the GTK desktop, which
 * runs on the calling thread.
 */
#include "desktop/gtk/desktop_builder.h"

#include "desktop/gtk/gtk_desktop.h"

namespace talvo::desktop {

DesktopBuilder& DesktopBuilder::single_instance(SingleInstanceCallback callback) {
  options_.single_instance = std::move(callback);
  return *this;
}

DesktopBuilder& DesktopBuilder::opener() {
  options_.opener = true;
  return *this;
}

DesktopBuilder& DesktopBuilder::dialogs() {
  options_.dialogs = true;
  return *this;
}

DesktopBuilder& DesktopBuilder::notifications() {
  options_.notifications = true;
  return *this;
}

DesktopBuilder& DesktopBuilder::autoplay_without_gesture() {
  options_.autoplay = true;
  return *this;
}

DesktopBuilder& DesktopBuilder::setup(SetupHook hook) {
  options_.setup = std::move(hook);
  return *this;
}

DesktopBuilder& DesktopBuilder::on_window_event(WindowEventHandler handler) {
  options_.window_events = std::move(handler);
  return *this;
}

DesktopBuilder& DesktopBuilder::invoke_handler(CallHandler handler) {
  options_.commands = std::move(handler);
  return *this;
}

DesktopBuilder& DesktopBuilder::log_to(DesktopLog log) {
  options_.log = std::move(log);
  return *this;
}

std::expected<int, std::string> DesktopBuilder::run(const AppContext& context,
                                                    const std::vector<std::string>& arguments) {
  // The options are moved out, so a later run would get them in whatever state the move left.
  return run_gtk_desktop(context, std::move(options_), arguments);
}

}  // namespace talvo::desktop
