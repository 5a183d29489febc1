#include "kit/glib_reading.h"

#include <gio/gdesktopappinfo.h>

namespace talvo::test {

GlibReading glib_reading(const std::filesystem::path& file, const std::string& desktop) {
  GlibReading reading;
  GKeyFile* keys = g_key_file_new();
  GError* error = nullptr;
  if (!g_key_file_load_from_file(keys, file.c_str(), G_KEY_FILE_KEEP_TRANSLATIONS, &error)) {
    reading.load_error = error->message;
    g_error_free(error);
    g_key_file_unref(keys);
    return reading;
  }
  gchar** only = g_key_file_get_string_list(keys, "Desktop Entry", "OnlyShowIn", nullptr, nullptr);
  for (gchar** item = only; item != nullptr && *item != nullptr; ++item) {
    reading.only_show_in.emplace_back(*item);
  }
  g_strfreev(only);
  gchar* name = g_key_file_get_locale_string(keys, "Desktop Entry", "Name", "fr_FR", nullptr);
  if (name != nullptr) reading.name = name;
  g_free(name);
  GDesktopAppInfo* application = g_desktop_app_info_new_from_keyfile(keys);
  g_key_file_unref(keys);
  if (application == nullptr) return reading;
  reading.application = true;
  reading.hidden = g_desktop_app_info_get_is_hidden(application) != FALSE;
  reading.autostart_on =
      !g_desktop_app_info_has_key(application, "X-GNOME-Autostart-enabled") ||
      g_desktop_app_info_get_boolean(application, "X-GNOME-Autostart-enabled") != FALSE;
  reading.shown = g_desktop_app_info_get_show_in(application, desktop.c_str()) != FALSE;
  if (const char* exec = g_app_info_get_commandline(G_APP_INFO(application))) reading.exec = exec;
  g_object_unref(application);
  return reading;
}

std::optional<int> glib_bookmark_count(const std::filesystem::path& list) {
  GBookmarkFile* bookmarks = g_bookmark_file_new();
  const bool read = g_bookmark_file_load_from_file(bookmarks, list.c_str(), nullptr) != FALSE;
  const int count = g_bookmark_file_get_size(bookmarks);
  g_bookmark_file_free(bookmarks);
  if (!read) return std::nullopt;
  return count;
}

}  // namespace talvo::test
