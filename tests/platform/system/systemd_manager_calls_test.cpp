// systemd's manager where there is none: a session bus without it, and a bus
// that cannot be reached.
#include <cstdlib>

#include <gtest/gtest.h>

#include "kit/temp_folder.h"
#include "platform/system/systemd_units.h"

namespace talvo::platform {
namespace {

TEST(SystemdWithoutManager, EveryCallSaysSystemdIsNotRunning) {
  // The session bus of this case has no org.freedesktop.systemd1.
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  ASSERT_NE(address, nullptr) << "run under dbus-run-session";
  const SystemdBus empty_bus{.address = address};
  const auto units = read_service_units(empty_bus);
  ASSERT_FALSE(units);
  EXPECT_TRUE(units.error().starts_with(
      "systemd ne fonctionne pas sur ce système (aucun gestionnaire de services sur le bus : "))
      << units.error();
  EXPECT_FALSE(count_running_service_units(empty_bus));
  EXPECT_FALSE(change_service_unit("cups.service", true, "Automatic", empty_bus));
}

TEST(SystemdWithoutManager, AnUnreachableBusSaysSo) {
  const test::TempFolder folder;
  const SystemdBus gone{.address = "unix:path=" + (folder / "no-bus").string()};
  EXPECT_EQ(read_service_units(gone),
            std::unexpected(std::string(
                "systemd ne fonctionne pas sur ce système (bus système injoignable : Fichier ou "
                "dossier introuvable (os error 2))")));
}

}  // namespace
}  // namespace talvo::platform
