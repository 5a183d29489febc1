#include "platform/proc/protected_processes.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>

#include "platform/base/unicode.h"
#include "platform/proc/executable_path.h"

namespace talvo::platform {
namespace {

// The length of a short name in /proc/<pid>/stat, its closing NUL left out.
constexpr std::size_t kShortNameLength = 15;

constexpr auto kSystemNames = std::to_array<std::string_view>(
    {// the core processes of Windows
     "system", "registry", "smss.exe", "csrss.exe", "wininit.exe", "services.exe", "lsass.exe",
     "svchost.exe", "winlogon.exe", "explorer.exe", "dwm.exe", "ctfmon.exe", "taskhostw.exe",
     "fontdrvhost.exe", "msmpeng.exe", "memcompression", "searchindexer.exe",
     // the web view's, there and here, and the driver that steers it
     "msedgewebview2.exe", "webkitwebprocess", "webkitnetworkprocess", "webkitwebdriver"});

constexpr auto kSessionNames = std::to_array<std::string_view>(
    {// display servers
     "xorg", "xwayland", "xvfb", "xvnc", "xephyr",
     // compositors, window managers and shells
     "gnome-shell", "mutter", "kwin_x11", "kwin_wayland", "kwin_wayland_wrapper", "plasmashell",
     "ksmserver", "kded5", "kded6", "xfwm4", "xfce4-session", "xfce4-panel", "xfdesktop",
     "xfsettingsd", "cinnamon", "cinnamon-session", "cinnamon-session-binary", "muffin", "marco",
     "mate-session", "mate-panel", "metacity", "openbox", "lxsession", "lxqt-session", "lxpanel",
     "budgie-wm", "budgie-panel", "gala", "wingpanel", "weston", "sway", "hyprland", "wayfire",
     "labwc", "i3", "compiz", "enlightenment", "gnome-flashback",
     // the session bus, the accessibility bus and the user's manager
     "dbus-daemon", "dbus-broker", "dbus-broker-launch", "at-spi-bus-launcher", "at-spi2-registryd",
     "systemd",
     // the audio server
     "pipewire", "pipewire-pulse", "wireplumber", "pulseaudio",
     // login and session managers
     "gdm", "gdm3", "gdm-session-worker", "gdm-wayland-session", "gdm-x-session", "sddm",
     "sddm-helper", "sddm-greeter", "lightdm", "lightdm-gtk-greeter", "gnome-session",
     "gnome-session-binary", "gnome-session-ctl", "xdm", "lxdm"});

bool matches(std::span<const std::string_view> names, std::string_view lower_name) {
  return std::ranges::any_of(names, [&](std::string_view listed) {
    return listed == lower_name ||
           (lower_name.size() == kShortNameLength && listed.starts_with(lower_name));
  });
}

}  // namespace

OwnProcess own_process() {
  OwnProcess own{.pid = own_process_id(), .uid = own_user_id(), .executable_name = {}};
  if (const std::optional<std::filesystem::path> path = executable_path()) {
    own.executable_name = path->filename().native();
  }
  return own;
}

std::span<const std::string_view> system_process_names() {
  return kSystemNames;
}

std::span<const std::string_view> desktop_session_process_names() {
  return kSessionNames;
}

bool is_desktop_session_process(std::string_view lower_name) {
  return matches(kSessionNames, lower_name);
}

bool is_protected_process_name(std::string_view lower, std::string_view own_executable) {
  if (lower.empty() ||
      lower.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) {
    return true;
  }
  if (!own_executable.empty() && lower == to_lower_unicode(replace_invalid_utf8(own_executable))) {
    return true;
  }
  return matches(kSystemNames, lower) || matches(kSessionNames, lower);
}

bool is_protected_process(const ProcessInfo& process, const OwnProcess& own) {
  if (process.pid == 1 || process.kernel_thread) return true;
  // The program's own processes are known by their ids, never by a name
  // alone: itself, and what it started of its own executable or of the
  // system's programs (its web view's processes).
  if (process.pid == own.pid) return true;
  if (own.pid != 0 && process.parent_pid == own.pid &&
      (process.system_program || process.name == own.executable_name)) {
    return true;
  }
  if (!is_owned_by(process, own.uid) || process.system_service) return true;
  // A name protects only the system's program that bears it: anyone can
  // call their own program pipewire.
  return process.system_program &&
         is_protected_process_name(to_lower_unicode(replace_invalid_utf8(process.name)),
                                   own.executable_name);
}

}  // namespace talvo::platform
