#include "system/process_stop.h"

#include <gtest/gtest.h>

#include "kit/probe_process.h"
#include "platform/proc/executable_path.h"
#include "platform/proc/process_table.h"

namespace talvo {
namespace {

TEST(ProtectedNames, RefuseTheSystemTheWebViewTheProgramAndNonNames) {
  for (const std::string_view name : {"system",
                                      "registry",
                                      "smss.exe",
                                      "csrss.exe",
                                      "wininit.exe",
                                      "services.exe",
                                      "lsass.exe",
                                      "svchost.exe",
                                      "winlogon.exe",
                                      "explorer.exe",
                                      "dwm.exe",
                                      "ctfmon.exe",
                                      "taskhostw.exe",
                                      "fontdrvhost.exe",
                                      "webkitwebprocess",
                                      "webkitnetworkprocess",
                                      "xorg",
                                      "gnome-shell",
                                      "kwin_wayland",
                                      "dbus-daemon",
                                      "systemd",
                                      "pipewire",
                                      "gdm-session-wor",
                                      "talvo",
                                      "",
                                      "bin/sleep",
                                      "..\\x.exe"}) {
    EXPECT_TRUE(is_protected_process_name(name, "talvo")) << name;
  }
  for (const std::string_view name : {"notepad.exe", "talvo.exe", "systemd-x", "sleep"}) {
    EXPECT_FALSE(is_protected_process_name(name, "talvo")) << name;
  }
  EXPECT_FALSE(is_protected_process_name("x", ""));
}

TEST(KillProcess, AProtectedNameIsRefusedWithItsCaseKept) {
  EXPECT_EQ(kill_processes_by_name("Explorer.EXE"),
            (KillReport{0, false, "« Explorer.EXE » est un processus système protégé."}));
  EXPECT_EQ(kill_processes_by_name(""),
            (KillReport{0, false, "«  » est un processus système protégé."}));
  EXPECT_FALSE(kill_processes_by_name("/bin/sleep").allowed);
  const std::string own = platform::executable_path()->filename().string();
  EXPECT_FALSE(kill_processes_by_name(own).allowed);
}

TEST(KillProcess, AnUnknownNameStopsNothing) {
  EXPECT_EQ(kill_processes_by_name("no-such-process-name.exe"),
            (KillReport{0, true, "0 processus « no-such-process-name.exe » terminé."}));
}

TEST(KillProcess, StopsEveryProcessOfTheNameInAnyCaseAndNothingElse) {
  const std::string name = "stop-probe-" + std::to_string(platform::own_process_id());
  test::ProbeProcess first(name);
  test::ProbeProcess second(name);
  test::ProbeProcess other(name + "-other");
  ASSERT_TRUE(first.wait_until_listed() && second.wait_until_listed() && other.wait_until_listed());

  std::string upper = name;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(kill_processes_by_name(upper),
            (KillReport{2, true, "2 processus « " + upper + " » terminés."}));
  EXPECT_EQ(first.wait_for_exit(std::chrono::seconds(30)), 128 + 9);
  EXPECT_EQ(second.wait_for_exit(std::chrono::seconds(30)), 128 + 9);
  EXPECT_EQ(other.wait_for_exit(std::chrono::milliseconds(0)), std::nullopt);
}

}  // namespace
}  // namespace talvo
