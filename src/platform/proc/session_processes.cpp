#include "platform/proc/session_processes.h"

#include <algorithm>
#include <array>

namespace talvo::platform {
namespace {

// The length of a short name in /proc/<pid>/stat, its closing NUL left out.
constexpr std::size_t kShortNameLength = 15;

constexpr std::array<std::string_view, 67> kSessionProcesses = {
    // display servers
    "xorg", "xwayland", "xvfb", "xvnc", "xephyr",
    // compositors, window managers and shells
    "gnome-shell", "mutter", "kwin_x11", "kwin_wayland", "kwin_wayland_wrapper", "plasmashell",
    "ksmserver", "kded5", "kded6", "xfwm4", "xfce4-session", "xfce4-panel", "xfdesktop",
    "xfsettingsd", "cinnamon", "cinnamon-session", "cinnamon-session-binary", "muffin", "marco",
    "mate-session", "mate-panel", "metacity", "openbox", "lxsession", "lxqt-session", "lxpanel",
    "budgie-wm", "budgie-panel", "gala", "wingpanel", "weston", "sway", "hyprland", "wayfire",
    "labwc", "i3", "compiz", "enlightenment", "gnome-flashback",
    // the session bus and the user's manager
    "dbus-daemon", "dbus-broker", "dbus-broker-launch", "systemd",
    // the audio server
    "pipewire", "pipewire-pulse", "wireplumber", "pulseaudio",
    // login and session managers
    "gdm", "gdm3", "gdm-session-worker", "gdm-wayland-session", "gdm-x-session", "sddm",
    "sddm-helper", "sddm-greeter", "lightdm", "lightdm-gtk-greeter", "gnome-session",
    "gnome-session-binary", "gnome-session-ctl", "xdm", "lxdm"};

}  // namespace

std::span<const std::string_view> desktop_session_process_names() {
  return kSessionProcesses;
}

bool is_desktop_session_process(std::string_view lower_name) {
  return std::ranges::any_of(kSessionProcesses, [&](std::string_view listed) {
    return listed == lower_name ||
           (lower_name.size() == kShortNameLength && listed.starts_with(lower_name));
  });
}

}  // namespace talvo::platform
