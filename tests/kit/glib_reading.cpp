/*
 * Asks GLib itself how it reads desktop entries, bookmark lists and XDG user folders. glib_reading
 * loads a key file, reads OnlyShowIn and the fr_FR Name from it, then builds a GDesktopAppInfo for
 * the other fields; glib_user_folders runs the helper program in an environment built from scratch
 * and parses its output lines.
 */
#include "kit/glib_reading.h"

#include <gio/gdesktopappinfo.h>

#include <algorithm>
#include <string_view>
#include <vector>

namespace talvo::test {

GlibReading glib_reading(const std::filesystem::path& file, const std::string& desktop) {
  GlibReading reading;
  GKeyFile* keys = g_key_file_new();
  GError* error = nullptr;
  // On a load failure only load_error is set, so application stays false and starts() is false.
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
  // GLib gives the untranslated Name when there is no fr_FR one.
  gchar* name = g_key_file_get_locale_string(keys, "Desktop Entry", "Name", "fr_FR", nullptr);
  if (name != nullptr) reading.name = name;
  g_free(name);
  GDesktopAppInfo* application = g_desktop_app_info_new_from_keyfile(keys);
  g_key_file_unref(keys);
  if (application == nullptr) return reading;
  reading.application = true;
  reading.hidden = g_desktop_app_info_get_is_hidden(application) != FALSE;
  // An entry without X-GNOME-Autostart-enabled counts as on; only a key read as false turns it
  // off.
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
  // A failed load gives no count, whatever size was taken above.
  if (!read) return std::nullopt;
  return count;
}

std::expected<GlibUserFolders, std::string> glib_user_folders(const std::filesystem::path& home,
                                                              const std::filesystem::path& config) {
  const std::string temp = (home / "tmp").string();
  // envp replaces the child's whole environment, so none of the test process's own HOME or XDG
  // folders reach GLib's answer.
  std::vector<std::string> environment = {
      "HOME=" + home.string(),
      "XDG_CONFIG_HOME=" + config.string(),
      "XDG_CONFIG_DIRS=" + (home / "etc-xdg").string(),
      "XDG_DATA_HOME=" + (home / "data").string(),
      "XDG_DATA_DIRS=" + (home / "share").string(),
      "XDG_CACHE_HOME=" + (home / "cache").string(),
      "XDG_STATE_HOME=" + (home / "state").string(),
      "XDG_RUNTIME_DIR=" + (home / "runtime").string(),
      "TMPDIR=" + temp,
      "TMP=" + temp,
      "TEMP=" + temp,
      // GLib drops the first value of a key set twice without freeing it.
      "ASAN_OPTIONS=detect_leaks=0",
  };
  std::vector<char*> envp;
  // The pointers point into the strings of environment, which must stay unchanged until
  // g_spawn_sync returns.
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  std::string program = TALVO_GLIB_USER_DIRS_PATH;
  std::vector<char*> argv = {program.data(), nullptr};

  gchar* out = nullptr;
  gint status = 0;
  GError* error = nullptr;
  // Fails both when the helper cannot be started and when it does not exit with status 0; either
  // way the GError holds the reason.
  if (!g_spawn_sync(nullptr, argv.data(), envp.data(), G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr,
                    &out, nullptr, &status, &error) ||
      !g_spawn_check_wait_status(status, &error)) {
    std::string reason = error->message;
    g_error_free(error);
    g_free(out);
    return std::unexpected(reason);
  }
  GlibUserFolders folders;
  std::string_view rest = out;
  while (!rest.empty()) {
    // find gives npos on a last line without a newline, and min cuts it at the end of the text:
    // "A=/x\nB" gives A with "/x" and B with none.
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    const std::string_view line = rest.substr(0, end);
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      folders.emplace(std::string(line), std::nullopt);
    } else {
      folders.emplace(std::string(line.substr(0, equals)), std::string(line.substr(equals + 1)));
    }
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  g_free(out);
  return folders;
}

}  // namespace talvo::test
