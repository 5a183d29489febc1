/*
 * Stands in for a tray panel on the session bus. start opens a private connection and exports a
 * watcher object whose calls and property reads are served on a GLib main context that its own
 * thread runs; then it claims the watcher's well-known name. Each item that calls the watcher has
 * its service name appended under a mutex, and registered_items copies that list out. Outgoing
 * calls run synchronously on the same connection from the caller's thread: arguments are parsed
 * from GVariant text, and replies are printed back to text. State owns every GLib object and tears
 * them down in order.
 */
#include "kit/tray_host.h"

#include <gio/gio.h>

#include <mutex>
#include <thread>

namespace talvo::test {
namespace {

// serve_watcher registers interfaces[0], so this must stay the first interface in the XML.
constexpr const char* kWatcherIntrospection = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  </interface>
</node>)";

constexpr int kCallTimeoutMs = 20000;  // only keeps a stuck item from hanging the run

// Copies the message and frees the error, so each GError may be passed here only once.
std::string take_error(GError* error) {
  std::string message = error->message;
  g_error_free(error);
  return message;
}

// TRUE asks for type annotations, so the text keeps types that bare numbers or empty containers
// would lose.
std::string printed(GVariant* value) {
  gchar* text = g_variant_print(value, TRUE);
  std::string result = text;
  g_free(text);
  return result;
}

}  // namespace

// A raw pointer to this struct is the user data of the exported object, so the destructor ends the
// loop thread and the registration before it frees anything.
struct TrayHost::State {
  // Set before the loop thread starts and then only read, by the property handler on that thread.
  bool draws_icons = true;
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  GDBusConnection* bus = nullptr;
  GDBusNodeInfo* node = nullptr;
  guint object_id = 0;
  std::thread thread;
  // Guards items, which the loop thread writes and the test thread reads.
  mutable std::mutex mutex;
  std::vector<std::string> items;

  ~State() {
    if (thread.joinable()) {
      // Queued on the context even before the loop runs, so the quit is never lost.
      GSource* quit = g_idle_source_new();
      g_source_set_callback(
          quit,
          [](gpointer quit_loop) {
            g_main_loop_quit(static_cast<GMainLoop*>(quit_loop));
            return G_SOURCE_REMOVE;
          },
          loop, nullptr);
      g_source_attach(quit, context);
      g_source_unref(quit);
      // After join, nothing runs on the context, so the objects below can be released without
      // racing a callback.
      thread.join();
    }
    // Unregistering happens while the connection and the node info are still alive.
    if (object_id != 0) g_dbus_connection_unregister_object(bus, object_id);
    if (bus != nullptr) {
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    if (node != nullptr) g_dbus_node_info_unref(node);
    if (loop != nullptr) g_main_loop_unref(loop);
    // The context is released last because the loop holds it.
    if (context != nullptr) g_main_context_unref(context);
  }

  // GVariant* owned by the caller.
  std::expected<GVariant*, std::string> call(const std::string& service, const std::string& path,
                                             const std::string& interface,
                                             const std::string& method,
                                             const std::string& arguments) const {
    GError* error = nullptr;
    // A null type lets the text decide the type, so method arguments must be written as a tuple,
    // for example "('a', 'b')".
    GVariant* parameters = g_variant_parse(nullptr, arguments.c_str(), nullptr, nullptr, &error);
    if (parameters == nullptr) return std::unexpected("bad arguments: " + take_error(error));
    GVariant* reply = g_dbus_connection_call_sync(
        bus, service.c_str(), path.c_str(), interface.c_str(), method.c_str(), parameters, nullptr,
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, &error);
    // The call keeps its own reference to the parameters, so this one is dropped whether or not
    // the call succeeded.
    g_variant_unref(parameters);
    if (reply == nullptr) return std::unexpected(take_error(error));
    return reply;
  }
};

namespace {

// Every call on the watcher interface is taken as a registration; "&s" borrows the string from
// parameters, which emplace_back copies before the handler returns.
void on_watcher_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto& state = *static_cast<TrayHost::State*>(data);
  const gchar* service = nullptr;
  g_variant_get(parameters, "(&s)", &service);
  {
    std::lock_guard lock(state.mutex);
    state.items.emplace_back(service);
  }
  // A null value answers with an empty reply, which is what a method with no out arguments
  // returns.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

// Every property read returns draws_icons, since the interface declares only one property.
GVariant* on_watcher_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                              const gchar*, GError**, gpointer data) {
  return g_variant_new_boolean(static_cast<TrayHost::State*>(data)->draws_icons);
}

// No set_property handler, so the declared property stays read-only.
constexpr GDBusInterfaceVTable kWatcherVTable = {on_watcher_call, on_watcher_property, nullptr, {}};

std::expected<GDBusConnection*, std::string> open_own_connection() {
  GError* error = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (address == nullptr) return std::unexpected(take_error(error));
  // A connection of its own, not the shared session one, so closing it in ~State drops the name
  // and the object without touching other users of the bus.
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address,
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  g_free(address);
  if (bus == nullptr) return std::unexpected(take_error(error));
  return bus;
}

std::expected<void, std::string> serve_watcher(TrayHost::State& state) {
  GError* error = nullptr;
  state.node = g_dbus_node_info_new_for_xml(kWatcherIntrospection, &error);
  if (state.node == nullptr) return std::unexpected(take_error(error));
  // Calls are served on the host's own context, which its thread runs once
  // the object is there.
  g_main_context_push_thread_default(state.context);
  state.object_id = g_dbus_connection_register_object(state.bus, "/StatusNotifierWatcher",
                                                      state.node->interfaces[0], &kWatcherVTable,
                                                      &state, nullptr, &error);
  // The pop must match the push on the same thread before returning, even when registration
  // failed.
  g_main_context_pop_thread_default(state.context);
  if (state.object_id == 0) return std::unexpected(take_error(error));
  return {};
}

std::expected<void, std::string> own_watcher_name(TrayHost::State& state) {
  auto owned = state.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                          "RequestName", "('org.kde.StatusNotifierWatcher', uint32 4)");
  if (!owned) return std::unexpected(owned.error());
  guint32 answer = 0;
  g_variant_get(*owned, "(u)", &answer);
  g_variant_unref(*owned);
  // Any answer other than 1 is turned into this error, and the returned failure then destroys
  // State, which stops the thread and closes the connection.
  if (answer != 1) return std::unexpected(std::string("another watcher is on the bus"));
  return {};
}

}  // namespace

TrayHost::TrayHost(std::unique_ptr<State> state) : state_(std::move(state)) {}

// Defined here, where State is complete, because unique_ptr needs the full type to delete it.
TrayHost::~TrayHost() = default;

std::expected<std::unique_ptr<TrayHost>, std::string> TrayHost::start(bool draws_icons) {
  auto state = std::make_unique<State>();
  state->draws_icons = draws_icons;
  state->context = g_main_context_new();
  state->loop = g_main_loop_new(state->context, FALSE);
  auto bus = open_own_connection();
  if (!bus) return std::unexpected(bus.error());
  state->bus = *bus;
  // The object is exported before the name is claimed, so no call can reach the name while the
  // object is missing.
  if (auto served = serve_watcher(*state); !served) return std::unexpected(served.error());
  // The thread starts before the name is claimed, so registrations that arrive as soon as the name
  // is owned are served at once.
  state->thread = std::thread([loop = state->loop] { g_main_loop_run(loop); });
  if (auto owned = own_watcher_name(*state); !owned) return std::unexpected(owned.error());
  // Uses new because the constructor is private, which make_unique cannot reach.
  return std::unique_ptr<TrayHost>(new TrayHost(std::move(state)));
}

std::vector<std::string> TrayHost::registered_items() const {
  std::lock_guard lock(state_->mutex);
  // Returns a copy, so the caller reads it without holding the lock.
  return state_->items;
}

std::expected<std::string, std::string> TrayHost::call(const std::string& service,
                                                       const std::string& path,
                                                       const std::string& interface,
                                                       const std::string& method,
                                                       const std::string& arguments) const {
  auto reply = state_->call(service, path, interface, method, arguments);
  if (!reply) return std::unexpected(reply.error());
  std::string text = printed(*reply);
  g_variant_unref(*reply);
  return text;
}

std::expected<std::string, std::string> TrayHost::item_property(const std::string& service,
                                                                const std::string& name) const {
  auto reply = state_->call(service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties",
                            "Get", "('org.kde.StatusNotifierItem', '" + name + "')");
  if (!reply) return std::unexpected(reply.error());
  GVariant* value = nullptr;
  g_variant_get(*reply, "(v)", &value);
  std::string text = printed(value);
  g_variant_unref(value);
  g_variant_unref(*reply);
  return text;
}

std::expected<std::vector<MenuRow>, std::string> TrayHost::menu(const std::string& service,
                                                                const std::string& path) const {
  // Asks for the layout from item 0 down one level, with an empty list of property names.
  auto reply = state_->call(service, path, "com.canonical.dbusmenu", "GetLayout", "(0, 1, @as [])");
  if (!reply) return std::unexpected(reply.error());
  GVariant* layout = g_variant_get_child_value(*reply, 1);  // (ia{sv}av)
  GVariant* children = g_variant_get_child_value(layout, 2);
  std::vector<MenuRow> rows;
  // Each entry of the av is a variant boxing an (ia{sv}av) node, so it is unboxed before its
  // fields are read.
  for (gsize at = 0; at < g_variant_n_children(children); ++at) {
    GVariant* boxed = g_variant_get_child_value(children, at);
    GVariant* child = g_variant_get_variant(boxed);
    MenuRow row;
    GVariant* properties = nullptr;
    // A null pointer for the av skips the grandchildren; the properties come back as a new
    // reference that must be released.
    g_variant_get(child, "(i@a{sv}@av)", &row.id, &properties, nullptr);
    const gchar* text = nullptr;
    // A row with no label keeps an empty label, and one with no type is not a separator.
    if (g_variant_lookup(properties, "label", "&s", &text)) row.label = text;
    if (g_variant_lookup(properties, "type", "&s", &text))
      row.separator = g_str_equal(text, "separator");
    rows.push_back(std::move(row));
    g_variant_unref(properties);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(children);
  g_variant_unref(layout);
  g_variant_unref(*reply);
  return rows;
}

}  // namespace talvo::test
