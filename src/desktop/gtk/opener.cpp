/*
 * Opens an address with the desktop's handler through GTK, and exposes this as the page operation
 * "opener:open_url". It answers "null" on success or the error text on failure.
 */
#include "desktop/gtk/opener.h"

#include "desktop/gtk/gtk_desktop_window.h"
#include "desktop/standard_operations.h"

namespace talvo::desktop {

std::expected<void, std::string> open_outside(GtkWindow* parent, const std::string& address) {
  GError* error = nullptr;
  if (gtk_show_uri_on_window(parent, address.c_str(), GDK_CURRENT_TIME, &error)) return {};
  // GTK can return failure without setting an error, so a fixed message is used in that case.
  std::string message = error != nullptr ? error->message : "échec de l’ouverture";
  if (error != nullptr) g_error_free(error);
  return std::unexpected("Ouverture impossible : " + message);
}

void add_opener_operations(OperationTable& table) {
  table["opener:open_url"] = [](PageCall call) {
    const std::optional<std::string> address = text_argument(call, "url");
    // A call from a window that is not a GtkDesktopWindow opens the address with no parent window.
    auto* window = dynamic_cast<GtkDesktopWindow*>(call.window().get());
    const auto opened =
        open_outside(window != nullptr ? window->gtk_window() : nullptr, address.value_or(""));
    if (opened) {
      call.succeed("null");
    } else {
      call.fail(opened.error());
    }
  };
}

}  // namespace talvo::desktop
