#include "desktop/gtk/window_spec.h"

namespace talvo::desktop {

WindowSpec window_spec(const WindowConfig& config) {
  WindowSpec spec;
  spec.label = config.label;
  spec.page = config.page;
  spec.title = config.title;
  spec.width = config.width;
  spec.height = config.height;
  spec.visible = config.visible;
  spec.resizable = config.resizable;
  spec.decorations = config.decorations;
  spec.always_on_top = config.always_on_top;
  spec.skip_taskbar = config.skip_taskbar;
  spec.transparent = config.transparent;
  spec.focus_on_show = config.focused;
  return spec;
}

WindowSpec window_spec(const talvo::WindowConfig& config) {
  WindowSpec spec;
  spec.label = config.label;
  spec.page = config.page;
  spec.title = config.title;
  spec.width = config.width;
  spec.height = config.height;
  spec.min_width = config.min_width;
  spec.min_height = config.min_height;
  spec.max_width = config.max_width;
  spec.max_height = config.max_height;
  spec.centered = config.centered;
  spec.visible = config.visible;
  spec.resizable = config.resizable;
  spec.decorations = config.decorations;
  spec.minimizable = config.minimizable;
  spec.closable = config.closable;
  spec.focus_on_show = config.focus_on_show;
  spec.focusable = config.focusable;
  spec.maximized = config.maximized;
  spec.fullscreen = config.fullscreen;
  spec.transparent = config.transparent;
  spec.always_on_top = config.always_on_top;
  spec.skip_taskbar = config.skip_taskbar;
  spec.visible_on_all_workspaces = config.visible_on_all_workspaces;
  return spec;
}

}  // namespace talvo::desktop
