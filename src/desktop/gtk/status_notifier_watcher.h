#pragma once

#include <gio/gio.h>

#include <expected>
#include <string>

namespace talvo::desktop {

inline constexpr const char* kNoTrayWatcher =
    "aucune zone de notification sur le bus de session (org.kde.StatusNotifierWatcher absent)";
inline constexpr const char* kNoTrayHost =
    "la zone de notification n’a aucun hôte pour afficher l’icône";

// Hands the item that owns `service` on `bus` to the desktop's watcher, which
// passes it on to the panels that draw tray icons. Fails when there is no
// watcher, when the watcher says that no panel draws icons, or when it
// refuses the item.
std::expected<void, std::string> register_with_watcher(GDBusConnection* bus,
                                                       const std::string& service);

// False when there is no watcher or it says that no panel draws icons; a
// watcher that does not say is taken at its word that it passes items on.
bool tray_host_present(GDBusConnection* bus);

}  // namespace talvo::desktop
