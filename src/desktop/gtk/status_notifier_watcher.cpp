/*
 * Talks to the desktop's StatusNotifierWatcher for the tray item. Both public calls first read the
 * watcher's IsStatusNotifierHostRegistered property through call_watcher. A missing watcher is an
 * error, while any other failure to read gives an unknown answer that counts as a host being
 * present. register_with_watcher then asks the watcher to take the item's service name. Every call
 * is synchronous, bounded by a five-second timeout, and never starts a watcher through bus
 * activation.
 */
#include "desktop/gtk/status_notifier_watcher.h"

#include <optional>

namespace talvo::desktop {
namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kWatcherInterface = "org.kde.StatusNotifierWatcher";
// The calls run on the main thread: a watcher that does not answer must not
// freeze the windows for long.
constexpr int kWatcherTimeoutMs = 5000;

// no_watcher is true when nobody owns the watcher's name, which is the one failure that callers
// report as "no tray".
struct CallFailure {
  bool no_watcher = false;
  std::string message;
};

// On success the caller owns the returned reply and must unref it. On failure the error is freed
// here, after its message is copied.
std::expected<GVariant*, CallFailure> call_watcher(GDBusConnection* bus, const char* interface,
                                                   const char* method, GVariant* parameters,
                                                   const GVariantType* reply_type) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, kWatcherName, kWatcherPath, interface, method, parameters, reply_type,
      G_DBUS_CALL_FLAGS_NO_AUTO_START, kWatcherTimeoutMs, nullptr, &error);
  if (reply != nullptr) return reply;
  CallFailure failure{g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                          g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER),
                      error->message};
  g_error_free(error);
  return std::unexpected(std::move(failure));
}

// What the watcher says of its hosts; nothing when it does not say.
std::expected<std::optional<bool>, std::string> host_registered(GDBusConnection* bus) {
  auto reply =
      call_watcher(bus, "org.freedesktop.DBus.Properties", "Get",
                   g_variant_new("(ss)", kWatcherInterface, "IsStatusNotifierHostRegistered"),
                   G_VARIANT_TYPE("(v)"));
  if (!reply) {
    if (reply.error().no_watcher) return std::unexpected(std::string(kNoTrayWatcher));
    // A timeout, or a watcher that rejects the Get call, lands here as well.
    return std::nullopt;  // a watcher without the property still takes items
  }
  GVariant* value = nullptr;
  // The boxed value is unpacked. Anything other than a boolean leaves the answer unknown.
  g_variant_get(*reply, "(v)", &value);
  std::optional<bool> registered;
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) {
    registered = g_variant_get_boolean(value) != FALSE;
  }
  g_variant_unref(value);
  g_variant_unref(*reply);
  return registered;
}

}  // namespace

bool tray_host_present(GDBusConnection* bus) {
  const auto host = host_registered(bus);
  // A failed call gives false. An unknown answer gives true through value_or(true), as does an
  // explicit true.
  return host && host->value_or(true);
}

std::expected<void, std::string> register_with_watcher(GDBusConnection* bus,
                                                       const std::string& service) {
  const auto host = host_registered(bus);
  if (!host) return std::unexpected(host.error());
  // Only an explicit false stops registration. An empty optional compares unequal to false, so an
  // unknown answer goes on to register.
  if (*host == false) return std::unexpected(std::string(kNoTrayHost));
  auto reply = call_watcher(bus, kWatcherInterface, "RegisterStatusNotifierItem",
                            g_variant_new("(s)", service.c_str()), nullptr);
  if (!reply) {
    if (reply.error().no_watcher) return std::unexpected(std::string(kNoTrayWatcher));
    return std::unexpected("la zone de notification a refusé l’icône : " + reply.error().message);
  }
  g_variant_unref(*reply);
  return {};
}

}  // namespace talvo::desktop
