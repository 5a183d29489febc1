#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/event_sink.h"
#include "desktop/icon.h"
#include "desktop/tray.h"
#include "desktop/window.h"
#include "desktop/window_config.h"

namespace talvo::desktop {

// The running application as native code sees it. Handles are shared: any
// thread may keep one and use it; requests reach the windows on the event-loop
// thread (see Window).
class Application : public EventSink {
 public:
  // The window with this label, or empty when there is none.
  virtual std::shared_ptr<Window> window(std::string_view label) = 0;
  virtual std::expected<std::shared_ptr<Window>, std::string> create_window(
      const WindowConfig& config) = 0;
  // emit (from EventSink): the event reaches every window; invalid UTF-8 in the
  // payload is replaced, and a failure is dropped.

  // The icon of the windows and of the tray; none when the application has none.
  virtual std::optional<Icon> default_window_icon() const { return std::nullopt; }
  // Registers a tray icon that stays until the application ends.
  virtual WindowResult add_tray(TrayConfig config) {
    (void)config;
    return std::unexpected(std::string("this application has no tray"));
  }
  // True while a tray icon of the application is registered and a panel
  // still draws it: only then can a hidden window be brought back.
  virtual bool tray_shown() { return false; }
  // Ends the event loop; the process then exits with `code`.
  virtual void exit(int code) { (void)code; }
};

using AppHandle = std::shared_ptr<Application>;

}  // namespace talvo::desktop
