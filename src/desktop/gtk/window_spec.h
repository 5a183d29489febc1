#pragma once

#include <optional>
#include <string>

#include "context/app_config.h"
#include "desktop/window_config.h"

namespace talvo::desktop {

// Everything the toolkit layer can apply to a window, from either kind of
// configuration. Sizes are logical pixels.
struct WindowSpec {
  std::string label;
  std::string page;
  std::string title;
  double width = 800;
  double height = 600;
  double min_width = 0;
  double min_height = 0;
  std::optional<double> max_width;
  std::optional<double> max_height;
  bool centered = false;
  bool visible = true;
  bool resizable = true;
  bool decorations = true;
  bool minimizable = true;
  bool closable = true;
  bool focus_on_show = true;
  bool focusable = true;
  bool maximized = false;
  bool fullscreen = false;
  bool transparent = false;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool visible_on_all_workspaces = false;
};

WindowSpec window_spec(const WindowConfig& config);         // the framework's own form
WindowSpec window_spec(const talvo::WindowConfig& config);  // the application configuration

}  // namespace talvo::desktop
