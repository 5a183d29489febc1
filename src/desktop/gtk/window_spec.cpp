/*
 * Builds the single WindowSpec the toolkit layer applies from either configuration form by copying
 * fields one by one. Any field a form does not set keeps the default written in WindowSpec.
 */
#include "desktop/gtk/window_spec.h"

namespace talvo::desktop {

// The framework's own form has no size limits and no centering. It also lacks the minimizable,
// closable, focusable, maximized, fullscreen and all-workspaces flags, so these stay at their
// defaults: no minimum, no maximum, not centered.
WindowSpec window_spec(const WindowConfig& config) {
  WindowSpec shape;
  shape.label = config.label;
  shape.page = config.page;
  shape.title = config.title;
  shape.width = config.width;
  shape.height = config.height;
  shape.visible = config.visible;
  shape.resizable = config.resizable;
  shape.decorations = config.decorations;
  shape.always_on_top = config.always_on_top;
  shape.skip_taskbar = config.skip_taskbar;
  shape.transparent = config.transparent;
  // The framework's form calls this flag focused.
  shape.focus_on_show = config.focused;
  return shape;
}

WindowSpec window_spec(const talvo::WindowConfig& config) {
  WindowSpec shape;
  shape.label = config.label;
  shape.page = config.page;
  shape.title = config.title;
  shape.width = config.width;
  shape.height = config.height;
  shape.min_width = config.min_width;
  shape.min_height = config.min_height;
  shape.max_width = config.max_width;
  shape.max_height = config.max_height;
  shape.centered = config.centered;
  shape.visible = config.visible;
  shape.resizable = config.resizable;
  shape.decorations = config.decorations;
  shape.minimizable = config.minimizable;
  shape.closable = config.closable;
  shape.focus_on_show = config.focus_on_show;
  shape.focusable = config.focusable;
  shape.maximized = config.maximized;
  shape.fullscreen = config.fullscreen;
  shape.transparent = config.transparent;
  shape.always_on_top = config.always_on_top;
  shape.skip_taskbar = config.skip_taskbar;
  shape.visible_on_all_workspaces = config.visible_on_all_workspaces;
  return shape;
}

}  // namespace talvo::desktop
