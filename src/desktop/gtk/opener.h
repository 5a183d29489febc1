#pragma once

#include <gtk/gtk.h>

#include <expected>
#include <string>

#include "desktop/page_bridge.h"

namespace talvo::desktop {

// Hands the address to the desktop's own handler (browser, mail program).
// The caller has checked it against the opener's scope.
std::expected<void, std::string> open_outside(GtkWindow* parent, const std::string& address);

// "opener:open_url" {url}; the router has checked the scope before.
void add_opener_operations(OperationTable& table);

}  // namespace talvo::desktop
