/*
 * Publishes a tray icon over the StatusNotifierItem protocol on the session bus.
 * create_status_notifier_item works in a fixed order: it connects to the bus, exports the object
 * with its property and method handlers, exports the menu, takes a well-known name, and hands that
 * name to the watcher. On any failure it returns the error text, and the unique_ptr deleter undoes
 * whatever steps had finished. Property reads are answered from the TrayConfig and from pixels
 * converted once at creation. Method calls become TrayIconEvent clicks. The item itself is the
 * object's user data, so destroy_status_notifier_item unregisters the object before anything is
 * freed.
 */
#include "desktop/gtk/status_notifier_item.h"

#include <gio/gio.h>

#include <atomic>
#include <optional>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "desktop/gtk/callback_guard.h"
#include "desktop/gtk/icon_pixmap.h"
#include "desktop/gtk/status_notifier_watcher.h"
#include "desktop/gtk/tray_menu_server.h"
#include "platform/proc/process_id.h"

namespace talvo::desktop {

// A zero object_id, a false name_owned or a null pointer marks a step that never happened, which
// tells destroy_status_notifier_item what to undo.
struct StatusNotifierItem {
  TrayConfig config;
  std::vector<unsigned char> pixels;  // ARGB32, network byte order
  GDBusConnection* bus = nullptr;
  GDBusNodeInfo* node = nullptr;
  guint object_id = 0;
  std::string name;
  bool name_owned = false;
  TrayMenuServerPtr menu;
};

namespace {

constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";

// Declares every property the protocol names. The ones the item does not use are answered by the
// fallbacks in property_value.
constexpr const char* kItemIntrospection = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// Takes ownership of the error and frees it, returning its message. A null error gives a fixed
// text, so callers can pass whatever the GLib call left.
std::string take_error(GError* error) {
  std::string message = error != nullptr ? error->message : "erreur inconnue";
  if (error != nullptr) g_error_free(error);
  return message;
}

// An empty a(iiay) array, for pixmap properties the item has no image for.
GVariant* no_pixmaps() {
  return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
}

// A single pixmap at the icon's own size. The "@ay" format takes the already built byte array as
// the tuple's child, and the result is one array element.
GVariant* icon_pixmaps(const StatusNotifierItem& item) {
  GVariant* pixels =
      g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, item.pixels.data(), item.pixels.size(), 1);
  GVariant* pixmap = g_variant_new("(ii@ay)", static_cast<gint32>(item.config.icon.width),
                                   static_cast<gint32>(item.config.icon.height), pixels);
  return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), &pixmap, 1);
}

// The protocol's (icon name, pixmaps, title, description) tuple. Only the title is filled in, with
// the configured tooltip.
GVariant* tool_tip(const StatusNotifierItem& item) {
  return g_variant_new("(s@a(iiay)ss)", "", no_pixmaps(), item.config.tooltip.c_str(), "");
}

// The property's value, floating; null for a name the item does not have.
GVariant* property_value(const StatusNotifierItem& item, std::string_view property) {
  const TrayConfig& config = item.config;
  if (property == "Category") return g_variant_new_string("ApplicationStatus");
  if (property == "Id") return g_variant_new_string(config.id.c_str());
  if (property == "Title") return g_variant_new_string(config.tooltip.c_str());
  if (property == "Status") return g_variant_new_string("Active");
  if (property == "WindowId") return g_variant_new_int32(0);
  if (property == "IconPixmap") return icon_pixmaps(item);
  if (property == "ToolTip") return tool_tip(item);
  // When true, the panel is told to open the menu on a left click instead of sending Activate.
  if (property == "ItemIsMenu") return g_variant_new_boolean(config.menu_on_left_click);
  if (property == "Menu") return g_variant_new_object_path(kTrayMenuPath);
  // The fallbacks come after the explicit names. Otherwise "IconPixmap" would also match
  // ends_with("Pixmap") and lose its image. For example, OverlayIconPixmap gets an empty array,
  // while IconName and AttentionMovieName get an empty string.
  if (property.ends_with("Pixmap")) return no_pixmaps();
  if (property.ends_with("Name")) return g_variant_new_string("");
  return nullptr;
}

// A null value together with the UnknownProperty error makes GDBus answer the caller with that
// error instead of a value.
GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                          const gchar* property, GError** error, gpointer data) {
  GVariant* value = property_value(*static_cast<StatusNotifierItem*>(data), property);
  if (value == nullptr) {
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
  }
  return value;
}

// Maps each protocol method to a click of one button. For example, SecondaryActivate becomes a
// middle click.
std::optional<TrayIconEvent> click_of(std::string_view method) {
  using Kind = TrayIconEvent::Kind;
  if (method == "Activate") return TrayIconEvent{Kind::click, MouseButton::left};
  if (method == "SecondaryActivate") return TrayIconEvent{Kind::click, MouseButton::middle};
  if (method == "ContextMenu") return TrayIconEvent{Kind::click, MouseButton::right};
  return std::nullopt;  // Scroll: the icon has nothing to scroll
}

void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                    GVariant*, GDBusMethodInvocation* invocation, gpointer data) {
  // The panel gets its answer before the window work starts.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  // Every method, Scroll included, has already been answered with an empty reply by this point.
  // Only the mapped ones reach the configured handler.
  const auto& item = *static_cast<StatusNotifierItem*>(data);
  guarded_callback(
      [&] {
        const std::optional<TrayIconEvent> click = click_of(method);
        if (click && item.config.on_icon_event) item.config.on_icon_event(*click);
      },
      "tray icon");
}

// There is no set-property handler, so every property stays read-only on the bus.
constexpr GDBusInterfaceVTable kItemVTable = {on_method_call, on_get_property, nullptr, {}};

// Unique per process and per item, for example org.kde.StatusNotifierItem-4321-2 for the second
// item of process 4321. The atomic counter keeps two items created at the same time from sharing a
// number.
std::string next_bus_name() {
  static std::atomic<unsigned> instances{0};
  return fmt::format("org.kde.StatusNotifierItem-{}-{}", platform::current_process_id(),
                     ++instances);
}

std::expected<void, std::string> own_name(GDBusConnection* bus, const std::string& name) {
  // These are the D-Bus names for the RequestName flag that refuses to wait in the queue and for
  // the reply that means the caller now owns the name.
  constexpr guint32 kDoNotQueue = 4;
  constexpr guint32 kPrimaryOwner = 1;
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", name.c_str(), kDoNotQueue), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  if (reply == nullptr) {
    return std::unexpected(
        fmt::format("nom « {} » refusé par le bus de session : {}", name, take_error(error)));
  }
  guint32 answer = 0;
  g_variant_get(reply, "(u)", &answer);
  g_variant_unref(reply);
  // Any other reply, including a name that is already taken, counts as failure, because with the
  // do-not-queue flag the name will not come later.
  if (answer != kPrimaryOwner) {
    return std::unexpected(fmt::format("nom « {} » déjà pris sur le bus de session", name));
  }
  return {};
}

// Answered before the next build asks for a name, so a retry finds the bus
// as the failed build found it.
void release_name(GDBusConnection* bus, const std::string& name) {
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
      g_variant_new("(s)", name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  // A release that fails is ignored. Nothing else can be done during teardown.
  if (reply != nullptr) g_variant_unref(reply);
}

// The node info must outlive the registration, so it is kept in the item and freed only in
// destroy_status_notifier_item.
std::expected<void, std::string> export_item(StatusNotifierItem& item) {
  GError* error = nullptr;
  item.node = g_dbus_node_info_new_for_xml(kItemIntrospection, &error);
  if (item.node == nullptr) return std::unexpected(take_error(error));
  item.object_id = g_dbus_connection_register_object(
      item.bus, kStatusNotifierItemPath,
      g_dbus_node_info_lookup_interface(item.node, kItemInterface), &kItemVTable, &item, nullptr,
      &error);
  if (item.object_id == 0) {
    return std::unexpected("icône impossible à exporter sur le bus de session : " +
                           take_error(error));
  }
  return {};
}

}  // namespace

std::expected<StatusNotifierItemPtr, std::string> create_status_notifier_item(TrayConfig config) {
  // Created before the first step, so every early return frees what exists so far through the
  // deleter.
  StatusNotifierItemPtr item(new StatusNotifierItem());
  item->config = std::move(config);
  // Converted once here, so each IconPixmap read reuses the same buffer.
  item->pixels = argb32_pixels(item->config.icon);
  GError* error = nullptr;
  item->bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (item->bus == nullptr) {
    return std::unexpected("bus de session injoignable : " + take_error(error));
  }
  if (auto exported = export_item(*item); !exported) return std::unexpected(exported.error());
  // Exported before the name is announced, so the menu path the Menu property names already exists
  // when a panel asks for it.
  item->menu = export_tray_menu(item->config.menu, kTrayMenuPath, item->config.on_menu_event);
  item->name = next_bus_name();
  if (auto owned = own_name(item->bus, item->name); !owned) return std::unexpected(owned.error());
  // Set only after RequestName succeeded, so teardown releases only a name this item holds.
  item->name_owned = true;
  if (auto registered = register_with_watcher(item->bus, item->name); !registered) {
    return std::unexpected(registered.error());
  }
  return item;
}

const std::string& tray_id(const StatusNotifierItem& item) {
  return item.config.id;
}

// Asks the bus on each call. Nothing is cached.
bool status_notifier_item_drawn(const StatusNotifierItem& item) {
  return tray_host_present(item.bus);
}

// Undoes the steps in reverse. Unregistering the object first means no handler can run with an
// item that is being freed.
void destroy_status_notifier_item(StatusNotifierItem* item) {
  if (item == nullptr) return;
  if (item->object_id != 0) g_dbus_connection_unregister_object(item->bus, item->object_id);
  if (item->name_owned) release_name(item->bus, item->name);
  item->menu.reset();
  if (item->node != nullptr) g_dbus_node_info_unref(item->node);
  if (item->bus != nullptr) g_object_unref(item->bus);
  delete item;
}

}  // namespace talvo::desktop
