#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/icon.h"

namespace talvo::desktop {

// One line of the tray menu: an item with its identifier and caption, or a
// separator.
struct TrayMenuEntry {
  std::string id;
  std::string caption;
  bool separator = false;
};

enum class MouseButton { left, right, middle };
enum class ButtonState { pressed, released };

// What happened to the pointer over the icon. Panels on this desktop report
// released clicks only: the pointer's other moves never arrive.
struct TrayIconEvent {
  enum class Kind { click, double_click, enter, move, leave };
  Kind kind = Kind::click;
  MouseButton button = MouseButton::left;
  ButtonState state = ButtonState::released;
};

// A tray icon as native code asks for it. The handlers run on the event-loop
// thread. The right button opens the menu.
struct TrayConfig {
  std::string id;
  std::string tooltip;
  Icon icon;
  std::vector<TrayMenuEntry> menu;
  bool menu_on_left_click = true;  // false: a left click reaches on_icon_event
  std::function<void(std::string_view item_id)> on_menu_event;
  std::function<void(const TrayIconEvent& event)> on_icon_event;
};

}  // namespace talvo::desktop
