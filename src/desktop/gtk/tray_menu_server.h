#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "desktop/tray.h"

namespace talvo::desktop {

struct TrayMenuServer;

void destroy_tray_menu_server(TrayMenuServer* server);

struct TrayMenuServerDeleter {
  void operator()(TrayMenuServer* server) const { destroy_tray_menu_server(server); }
};

using TrayMenuServerPtr = std::unique_ptr<TrayMenuServer, TrayMenuServerDeleter>;

// The tray menu exported on the session bus at `object_path` in the form that
// panels draw (com.canonical.dbusmenu). The identifier of a chosen item goes
// to `on_item`, on the thread of the default main context.
TrayMenuServerPtr export_tray_menu(const std::vector<TrayMenuEntry>& entries,
                                   const char* object_path,
                                   std::function<void(std::string_view item_id)> on_item);

}  // namespace talvo::desktop
