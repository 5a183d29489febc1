#pragma once

#include <string>

namespace talvo::desktop {

// How a window is made; sizes are logical pixels.
struct WindowConfig {
  std::string label;
  std::string page;  // address inside the program's own origin, e.g. "index.html#notify"
  std::string title;
  double width = 800.0;
  double height = 600.0;
  bool visible = true;
  bool resizable = true;
  bool decorations = true;
  bool shadow = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool transparent = false;
  bool focused = true;
};

}  // namespace talvo::desktop
