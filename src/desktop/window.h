#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/event_sink.h"
#include "store/json_form.h"

namespace talvo::desktop {

class Application;

// A monitor's whole area in physical pixels, and its scale from logical pixels.
struct Monitor {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double scale_factor = 1.0;

  bool operator==(const Monitor&) const = default;
};

struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;

  bool operator==(const PhysicalPosition&) const = default;
};

using WindowResult = std::expected<void, std::string>;

// One window, known by its label. Requests may come from any thread: they reach
// the window on the event-loop thread in the order each thread made them, and
// run at once when made on that thread, so a page call delivered there may ask
// its own window without waiting for itself. Any request can fail (a window
// being torn down); most callers ignore the failure.
class Window : public EventSink {
 public:
  virtual const std::string& label() const = 0;
  // Empty once the application has ended.
  virtual std::shared_ptr<Application> application() const = 0;

  virtual WindowResult show() = 0;
  virtual WindowResult hide() = 0;
  virtual WindowResult set_focus() = 0;
  virtual WindowResult unminimize() = 0;
  virtual WindowResult set_position(PhysicalPosition position) = 0;
  virtual WindowResult set_always_on_top(bool on_top) = 0;

  virtual std::expected<bool, std::string> is_visible() = 0;
  virtual std::expected<bool, std::string> is_minimized() = 0;
  // The monitor the window is on; none when it cannot be told.
  virtual std::expected<std::optional<Monitor>, std::string> current_monitor() = 0;

  // Sends the event to every window, as the application's emit does; a job
  // holding its calling window reports progress through it.
  void emit(std::string_view event, const Json& payload) final;
};

}  // namespace talvo::desktop
