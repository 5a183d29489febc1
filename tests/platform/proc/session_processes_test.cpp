/*
 * Checks is_desktop_session_process against a list of session program names and against names it
 * must refuse. Matching is by exact, case-sensitive name, with one exception: a name of exactly 15
 * bytes, the length the kernel cuts a command name to, may be the cut-off form of a longer name.
 */
#include "platform/proc/session_processes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace talvo::platform {
namespace {

TEST(SessionProcesses, NameEachPartOfTheSession) {
  for (const std::string_view name : {"xorg",          "xwayland",
                                      "gnome-shell",   "mutter",
                                      "kwin_x11",      "kwin_wayland",
                                      "plasmashell",   "xfwm4",
                                      "xfce4-session", "cinnamon",
                                      "marco",         "dbus-daemon",
                                      "dbus-broker",   "systemd",
                                      "pipewire",      "wireplumber",
                                      "pulseaudio",    "gdm",
                                      "gdm3",          "sddm",
                                      "lightdm",       "gnome-session-binary"}) {
    EXPECT_TRUE(is_desktop_session_process(name)) << name;
  }
}

TEST(SessionProcesses, MatchTheKernelsShortNameOfAnotherUsersProcess) {
  // Each name here is exactly 15 bytes long, so it is taken as the kernel's cut of a longer
  // session name.
  EXPECT_TRUE(is_desktop_session_process("gnome-session-b"));  // gnome-session-binary
  EXPECT_TRUE(is_desktop_session_process("kwin_wayland_wr"));  // kwin_wayland_wrapper
  EXPECT_TRUE(is_desktop_session_process("lightdm-gtk-gre"));
  // Shorter than 15 bytes, a name is whole: no prefix matches.
  EXPECT_FALSE(is_desktop_session_process("gnome-sess"));
  // This 15-byte name fails even though gnome-shell, a listed name, begins it.
  EXPECT_FALSE(is_desktop_session_process("gnome-shell-cal"));  // the calendar server
}

TEST(SessionProcesses, LeaveEverythingElse) {
  for (const std::string_view name : {"firefox", "systemd-x", "gnome-shell-calendar-server", "Xorg",
                                      "", "bash", "sleep", "pipewire-media-session-x", "talvo"}) {
    EXPECT_FALSE(is_desktop_session_process(name)) << name;
  }
}

TEST(SessionProcesses, AreListedOnceInLowerCase) {
  const auto names = desktop_session_process_names();
  std::vector<std::string_view> sorted(names.begin(), names.end());
  std::ranges::sort(sorted);
  // Once sorted, a duplicate would sit beside its twin, so adjacent_find reaching the end means
  // each name is listed once.
  EXPECT_EQ(std::ranges::adjacent_find(sorted), sorted.end());
  for (const std::string_view name : names) {
    EXPECT_TRUE(std::ranges::none_of(name, [](char c) {
      // The cast keeps std::isupper defined for bytes above 127.
      return std::isupper(static_cast<unsigned char>(c));
    })) << name;
  }
}

}  // namespace
}  // namespace talvo::platform
