#pragma once

#include <expected>
#include <memory>
#include <string>

#include "desktop/tray.h"

namespace talvo::desktop {

struct StatusNotifierItem;

void destroy_status_notifier_item(StatusNotifierItem* item);

struct StatusNotifierItemDeleter {
  void operator()(StatusNotifierItem* item) const { destroy_status_notifier_item(item); }
};

using StatusNotifierItemPtr = std::unique_ptr<StatusNotifierItem, StatusNotifierItemDeleter>;

inline constexpr const char* kStatusNotifierItemPath = "/StatusNotifierItem";
inline constexpr const char* kTrayMenuPath = "/MenuBar";

// A tray icon over the StatusNotifierItem protocol: the item and its menu are
// exported on the session bus under org.kde.StatusNotifierItem-<pid>-<n> and
// handed to the desktop's watcher. A panel reports a left click as Activate
// (a released left click), a middle click as SecondaryActivate, and draws the
// menu itself on a right click; ContextMenu (a released right click) comes
// only from panels that cannot. Fails when no panel takes the icon. Main
// thread only: the handlers run on the default main context.
std::expected<StatusNotifierItemPtr, std::string> create_status_notifier_item(TrayConfig config);

const std::string& tray_id(const StatusNotifierItem& item);

// Asks the desktop's watcher whether a panel still draws tray icons: false
// once the watcher is gone or says that no panel is left.
bool status_notifier_item_drawn(const StatusNotifierItem& item);

}  // namespace talvo::desktop
