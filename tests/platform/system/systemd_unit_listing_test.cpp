// The listing of systemd's service units, against a stand-in manager on the
// private session bus each case gets (dbus-run-session).
#include <gtest/gtest.h>

#include "platform/system/systemd_units.h"
#include "systemd_standin_machine.h"

namespace talvo::platform {
namespace {

// Loaded units come first, each read with one GetAll, and unloaded installed ones follow,
// described from their unit files; the unloaded template getty@.service is not listed.
TEST_F(SystemdUnits, ListsLoadedUnitsThenInstalledOnesFromTheirFiles) {
  const auto units = read_service_units(bus);
  ASSERT_TRUE(units) << units.error();
  // cups' path joins its argv, while bluetooth has only a program. acme-sync's Description is read
  // despite the blanks round '=' and the CRLF endings, and only its first ExecStart counts, with
  // the leading '-' dropped. hidden.service is left with only its name and Disabled.
  EXPECT_EQ(*units, (std::vector<ServiceUnit>{
                        {.name = "cups.service",
                         .display = "CUPS Scheduler",
                         .running = true,
                         .start_mode = "Auto",
                         .process_id = 812,
                         .path = "/usr/sbin/cupsd -l",
                         .memory_bytes = 7'340'032},
                        {.name = "bluetooth.service",
                         .display = "Bluetooth service",
                         .start_mode = "Disabled",
                         .path = "/usr/libexec/bluetooth/bluetoothd"},
                        {.name = "getty@tty1.service",
                         .display = "Getty on tty1",
                         .running = true,
                         .start_mode = "Auto",
                         .process_id = 640},
                        {.name = "acme-sync.service",
                         .display = "Synchronisation Acme",
                         .start_mode = "Disabled",
                         .path = "/opt/acme/sync --daemon"},
                        {.name = "hidden.service", .start_mode = "Disabled"},
                    }));
  // One listing of each kind and one property read per loaded unit.
  EXPECT_EQ(manager->calls(),
            (Calls{"ListUnitsByPatterns", "ListUnitFilesByPatterns", "GetAll cups.service",
                   "GetAll bluetooth.service", "GetAll getty@tty1.service"}));
}

TEST_F(SystemdUnits, CountsTheActiveServices) {
  EXPECT_EQ(count_running_service_units(bus), 2u);
  EXPECT_EQ(manager->calls(), Calls{"ListUnitsByPatterns active"});
}

TEST_F(SystemdUnits, AUnitUnloadedMeanwhileIsListedFromItsFile) {
  // The second GetAll, bluetooth's, fails as not loaded: the unit is not dropped but listed from
  // its file.
  manager->fail("GetAll", 2, "org.freedesktop.systemd1.NoSuchUnit",
                "Unit bluetooth.service not loaded.");
  const auto units = read_service_units(bus);
  ASSERT_TRUE(units) << units.error();
  ASSERT_EQ(units->size(), 5u);
  // getty moves up to second place.
  EXPECT_EQ((*units)[1].name, "getty@tty1.service");
  // After the other installed unit, in name order.
  EXPECT_EQ((*units)[3], (ServiceUnit{.name = "bluetooth.service", .start_mode = "Disabled"}));
}

TEST_F(SystemdUnits, ARefusedPropertyReadFailsTheListing) {
  // The third GetAll, getty's, is refused: unlike a unit that is no longer loaded, a refusal fails
  // the whole listing.
  manager->fail("GetAll", 3, "org.freedesktop.DBus.Error.AccessDenied", "Access denied");
  EXPECT_EQ(read_service_units(bus),
            std::unexpected(std::string("systemd a refusé : Access denied")));
}

}  // namespace
}  // namespace talvo::platform
