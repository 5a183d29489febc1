#pragma once

#include <functional>
#include <memory>

#include "desktop/window.h"

namespace talvo::desktop {

// What happened to a window. A handler that sets `prevent_close` on a close
// request keeps the window open.
struct WindowEvent {
  enum class Kind { close_requested, focused, unfocused };
  Kind kind = Kind::close_requested;
  bool prevent_close = false;
};

// Called on the event-loop thread for every event of every window.
using WindowEventHandler =
    std::function<void(const std::shared_ptr<Window>& window, WindowEvent& event)>;

}  // namespace talvo::desktop
