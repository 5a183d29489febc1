// Prints the XDG user folders as GLib has them for this process's HOME and
// XDG_CONFIG_HOME: "KEY=value" for each folder GLib knows, "KEY" alone for
// one it does not. GLib keeps them for the life of a process, hence one
// process per fixture.
#include <glib.h>

#include <array>
#include <cstdio>

int main() {
  constexpr std::array<const char*, G_USER_N_DIRECTORIES> keys = {
      "XDG_DESKTOP_DIR",  "XDG_DOCUMENTS_DIR",   "XDG_DOWNLOAD_DIR",  "XDG_MUSIC_DIR",
      "XDG_PICTURES_DIR", "XDG_PUBLICSHARE_DIR", "XDG_TEMPLATES_DIR", "XDG_VIDEOS_DIR",
  };
  for (int folder = 0; folder < G_USER_N_DIRECTORIES; ++folder) {
    const char* value = g_get_user_special_dir(static_cast<GUserDirectory>(folder));
    if (value != nullptr) {
      std::printf("%s=%s\n", keys[folder], value);
    } else {
      std::printf("%s\n", keys[folder]);
    }
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
