#include "desktop/gtk/tray_indicator.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <vector>

#include "context/png_writer.h"
#include "desktop/gtk/callback_guard.h"
#include "platform/files.h"

namespace talvo::desktop {

struct TrayIndicator {
  TrayConfig config;
  AppIndicator* indicator = nullptr;
  std::vector<std::string> item_ids;  // indexed by the menu item's data
};

namespace {

struct ItemBinding {
  TrayIndicator* tray;
  std::size_t index;
};

void on_item_activated(GtkMenuItem*, gpointer data) {
  const auto& binding = *static_cast<ItemBinding*>(data);
  guarded_callback(
      [&] {
        const TrayConfig& config = binding.tray->config;
        if (config.on_menu_event) config.on_menu_event(binding.tray->item_ids[binding.index]);
      },
      "tray menu");
}

void free_item_binding(gpointer data, GClosure*) {
  delete static_cast<ItemBinding*>(data);
}

GtkWidget* build_menu(TrayIndicator& tray) {
  GtkWidget* menu = gtk_menu_new();
  for (const TrayMenuEntry& entry : tray.config.menu) {
    GtkWidget* item = entry.separator ? gtk_separator_menu_item_new()
                                      : gtk_menu_item_new_with_label(entry.caption.c_str());
    if (!entry.separator) {
      tray.item_ids.push_back(entry.id);
      g_signal_connect_data(item, "activate", G_CALLBACK(on_item_activated),
                            new ItemBinding{&tray, tray.item_ids.size() - 1}, free_item_binding,
                            GConnectFlags(0));
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }
  gtk_widget_show_all(menu);
  return menu;
}

// The indicator takes its image from a file: the icon as PNG in a folder of ours.
std::expected<void, std::string> write_icon(const Icon& icon, const std::filesystem::path& file) {
  auto png = encode_png_rgba(icon.rgba, icon.width, icon.height);
  if (!png) return std::unexpected(png.error());
  return platform::write_file_atomic(file, *png);
}

}  // namespace

std::expected<TrayIndicatorPtr, std::string> create_tray_indicator(
    TrayConfig config, const std::filesystem::path& icon_folder) {
  const std::string icon_name = config.id + "-icon";
  if (auto written = write_icon(config.icon, icon_folder / (icon_name + ".png")); !written) {
    return std::unexpected("icône de la zone de notification : " + written.error());
  }
  TrayIndicatorPtr tray(new TrayIndicator());
  tray->config = std::move(config);
  tray->indicator = app_indicator_new(tray->config.id.c_str(), icon_name.c_str(),
                                      APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (tray->indicator == nullptr) {
    return std::unexpected(std::string("indicateur de la zone de notification impossible à créer"));
  }
  // Without a tray host the indicator falls back to a status icon, whose search
  // for this folder in the theme's path reads past the end of the path list
  // unless it finds it there (a crash under AddressSanitizer): it is put there
  // first.
  gtk_icon_theme_append_search_path(gtk_icon_theme_get_default(), icon_folder.c_str());
  app_indicator_set_icon_theme_path(tray->indicator, icon_folder.c_str());
  app_indicator_set_icon_full(tray->indicator, icon_name.c_str(), tray->config.tooltip.c_str());
  app_indicator_set_title(tray->indicator, tray->config.tooltip.c_str());
  app_indicator_set_menu(tray->indicator, GTK_MENU(build_menu(*tray)));
  app_indicator_set_status(tray->indicator, APP_INDICATOR_STATUS_ACTIVE);
  return tray;
}

const std::string& tray_id(const TrayIndicator& tray) {
  return tray.config.id;
}

void destroy_tray_indicator(TrayIndicator* tray) {
  if (tray == nullptr) return;
  if (tray->indicator != nullptr) g_object_unref(tray->indicator);
  delete tray;
}

}  // namespace talvo::desktop
