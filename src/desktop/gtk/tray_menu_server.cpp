/*
 * Builds the tray menu as a dbusmenu tree and serves it on the session bus at the given path. Each
 * non-separator entry becomes an item whose activation signal carries an ItemBinding with the
 * shared handler and the entry's identifier. GLib frees that binding when the signal is
 * disconnected. TrayMenuServer holds only the server's reference. The root and its items stay
 * alive through the server.
 */
#include "desktop/gtk/tray_menu_server.h"

#include <libdbusmenu-glib/client.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>

#include <string>

#include "desktop/gtk/callback_guard.h"

namespace talvo::desktop {

struct TrayMenuServer {
  DbusmenuServer* server = nullptr;
};

namespace {

using ItemHandler = std::function<void(std::string_view)>;

// Shared, so that a menu item the library keeps a little longer never calls
// into a freed menu.
struct ItemBinding {
  // One handler shared by every item in the menu. Each binding holds its own reference to it.
  std::shared_ptr<const ItemHandler> handler;
  std::string id;
};

void on_item_activated(DbusmenuMenuitem*, guint /*timestamp*/, gpointer data) {
  const auto& binding = *static_cast<ItemBinding*>(data);
  guarded_callback(
      [&] {
        // A default-constructed std::function is empty, so a menu built without a handler ignores
        // clicks.
        if (*binding.handler) (*binding.handler)(binding.id);
      },
      "tray menu");
}

void free_item_binding(gpointer data, GClosure*) {
  delete static_cast<ItemBinding*>(data);
}

DbusmenuMenuitem* make_item(const TrayMenuEntry& entry,
                            const std::shared_ptr<const ItemHandler>& handler) {
  DbusmenuMenuitem* item = dbusmenu_menuitem_new();
  if (entry.separator) {
    dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_TYPE,
                                   DBUSMENU_CLIENT_TYPES_SEPARATOR);
    // A separator cannot be chosen, so it gets no signal and no binding.
    return item;
  }
  dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL, entry.caption.c_str());
  // free_item_binding runs when the connection goes away, which ties the binding's lifetime to the
  // item's.
  g_signal_connect_data(item, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
                        G_CALLBACK(on_item_activated), new ItemBinding{handler, entry.id},
                        free_item_binding, GConnectFlags(0));
  return item;
}

}  // namespace

TrayMenuServerPtr export_tray_menu(const std::vector<TrayMenuEntry>& entries,
                                   const char* object_path, ItemHandler on_item) {
  const auto handler = std::make_shared<const ItemHandler>(std::move(on_item));
  DbusmenuMenuitem* root = dbusmenu_menuitem_new();
  for (const TrayMenuEntry& entry : entries) {
    DbusmenuMenuitem* item = make_item(entry, handler);
    dbusmenu_menuitem_child_append(root, item);
    // The root keeps the child after this reference is dropped, so the tree alone owns its items.
    g_object_unref(item);
  }
  TrayMenuServerPtr menu(new TrayMenuServer());
  menu->server = dbusmenu_server_new(object_path);
  dbusmenu_server_set_root(menu->server, root);  // the server keeps its own reference
  g_object_unref(root);
  return menu;
}

void destroy_tray_menu_server(TrayMenuServer* menu) {
  if (menu == nullptr) return;
  // Dropping the server's reference is what releases the tree and the bindings it holds.
  if (menu->server != nullptr) g_object_unref(menu->server);
  delete menu;
}

}  // namespace talvo::desktop
