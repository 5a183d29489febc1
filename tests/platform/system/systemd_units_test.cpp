// systemd's manager through sd-bus, against a stand-in manager on the private
// session bus each case gets (dbus-run-session).
#include "platform/system/systemd_units.h"

#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "kit/standin_systemd.h"
#include "kit/temp_folder.h"

namespace talvo::platform {

// Shown field by field when a listing differs.
inline void PrintTo(const ServiceUnit& unit, std::ostream* out) {
  *out << unit.name << " | " << unit.display << " | " << unit.running << " | " << unit.start_mode
       << " | " << unit.process_id << " | " << unit.path << " | "
       << (unit.memory_bytes ? std::to_string(*unit.memory_bytes) : "-");
}

namespace {

using test::StandinSystemd;
using test::StandinUnit;
using Calls = std::vector<std::string>;

std::vector<StandinUnit> machine(const test::TempFolder& files) {
  return {
      {.name = "cups.service",
       .description = "CUPS Scheduler",
       .active_state = "active",
       .unit_file_state = "enabled",
       .main_pid = 812,
       .memory = 7'340'032,
       .program = "/usr/sbin/cupsd",
       .argv = {"/usr/sbin/cupsd", "-l"}},
      {.name = "bluetooth.service",
       .description = "Bluetooth service",
       .unit_file_state = "disabled",
       .program = "/usr/libexec/bluetooth/bluetoothd"},
      {.name = "getty@tty1.service",
       .description = "Getty on tty1",
       .active_state = "active",
       .main_pid = 640},  // its file is the template's
      {.name = "getty@.service", .unit_file_state = "enabled", .loaded = false},
      {.name = "acme-sync.service",
       .unit_file_state = "disabled",
       .unit_file_path = files
                             .write("acme-sync.service",
                                    "# Acme\r\n[Unit]\r\nDescription = Synchronisation Acme\r\n"
                                    "[Service]\nExecStart=-/opt/acme/sync --daemon\n"
                                    "ExecStart=/opt/acme/second\n")
                             .string(),
       .loaded = false},
      {.name = "hidden.service",
       .unit_file_state = "masked",
       .unit_file_path = "/etc/systemd/system/hidden.service",
       .loaded = false},
  };
}

// Each case starts its own StandinSystemd with machine's units and points bus at its address.
// files is declared before manager, so the unit file written for acme-sync outlives the manager
// that serves it.
class SystemdUnits : public testing::Test {
 protected:
  void SetUp() override {
    auto started = StandinSystemd::start(machine(files));
    ASSERT_TRUE(started) << started.error();
    manager = std::move(*started);
    bus.address = manager->address();
  }

  // Looks a unit up in a fresh units() snapshot. The returned reference points into units_seen, or
  // to the static empty unit when the name is absent. It is only good until the next call of
  // unit(), so each check calls it anew.
  const StandinUnit& unit(const std::string& name) const {
    static StandinUnit none;
    units_seen = manager->units();
    for (const StandinUnit& one : units_seen) {
      if (one.name == name) return one;
    }
    return none;
  }

  test::TempFolder files;
  std::unique_ptr<StandinSystemd> manager;
  SystemdBus bus;
  mutable std::vector<StandinUnit> units_seen;
};

// Loaded units come first in the manager's order, then units known only by their files, in name
// order. The template getty@.service is not listed itself, and getty@tty1 takes Auto from the
// template's enabled file. Masked hidden.service maps to Disabled, with no display or path.
// running follows active_state, and path joins argv with spaces or else falls back to program.
// memory_bytes is left empty for units given no memory.
TEST_F(SystemdUnits, ListsLoadedUnitsThenInstalledOnesFromTheirFiles) {
  const auto units = read_service_units(bus);
  ASSERT_TRUE(units) << units.error();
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

// Two units are active, cups and getty@tty1, and one filtered listing is enough to count them,
// with no property reads.
TEST_F(SystemdUnits, CountsTheActiveServices) {
  EXPECT_EQ(count_running_service_units(bus), 2u);
  EXPECT_EQ(manager->calls(), Calls{"ListUnitsByPatterns active"});
}

TEST_F(SystemdUnits, AUnitUnloadedMeanwhileIsListedFromItsFile) {
  // The second GetAll is refused as NoSuchUnit; in the read order above, that is
  // bluetooth.service. It then leaves the loaded group and is placed among the file-only units:
  // acme-sync at 2, bluetooth at 3, hidden at 4.
  manager->fail("GetAll", 2, "org.freedesktop.systemd1.NoSuchUnit",
                "Unit bluetooth.service not loaded.");
  const auto units = read_service_units(bus);
  ASSERT_TRUE(units) << units.error();
  ASSERT_EQ(units->size(), 5u);
  EXPECT_EQ((*units)[1].name, "getty@tty1.service");
  // After the other installed unit, in name order.
  EXPECT_EQ((*units)[3], (ServiceUnit{.name = "bluetooth.service", .start_mode = "Disabled"}));
}

TEST_F(SystemdUnits, ARefusedPropertyReadFailsTheListing) {
  // A refusal other than NoSuchUnit, here on the third read (getty@tty1), fails the whole listing.
  // The error is the manager's message behind a fixed prefix, with no fallback to the unit's file.
  manager->fail("GetAll", 3, "org.freedesktop.DBus.Error.AccessDenied", "Access denied");
  EXPECT_EQ(read_service_units(bus),
            std::unexpected(std::string("systemd a refusé : Access denied")));
}

// Stopping the enabled cups unit runs three calls in order: disable its file, reload the manager,
// then stop with mode replace. The later checks see the job finished, with the unit inactive and
// its file disabled.
TEST_F(SystemdUnits, AStopDisablesReloadsThenStopsAndWaitsForTheJob) {
  ASSERT_EQ(change_service_unit("cups.service", true, "Automatic", bus),
            (std::expected<void, std::string>{}));
  EXPECT_EQ(manager->calls(),
            (Calls{"DisableUnitFiles cups.service", "Reload", "StopUnit cups.service replace"}));
  EXPECT_EQ(unit("cups.service").active_state, "inactive");
  EXPECT_EQ(unit("cups.service").unit_file_state, "disabled");
}

// With bluetooth.service and start type Disabled, the disable call is still made, but no Reload
// comes before the stop.
TEST_F(SystemdUnits, AStopOfADisabledUnitHasNothingToReload) {
  ASSERT_TRUE(change_service_unit("bluetooth.service", true, "Disabled", bus));
  EXPECT_EQ(manager->calls(),
            (Calls{"DisableUnitFiles bluetooth.service", "StopUnit bluetooth.service replace"}));
}

// Describes one start type per case: name is the gtest case name, calls the exact manager calls
// expected, and the last two fields bluetooth.service's states afterwards.
struct RestoreCase {
  std::string name;
  std::string start_type;
  Calls calls;
  std::string file_state;
  std::string active_state;
};

class SystemdRestores : public SystemdUnits, public testing::WithParamInterface<RestoreCase> {};

// Restores bluetooth.service, which starts disabled and inactive, with false as the second
// argument.
TEST_P(SystemdRestores, FollowTheStartType) {
  ASSERT_TRUE(change_service_unit("bluetooth.service", false, GetParam().start_type, bus));
  EXPECT_EQ(manager->calls(), GetParam().calls);
  EXPECT_EQ(unit("bluetooth.service").unit_file_state, GetParam().file_state);
  EXPECT_EQ(unit("bluetooth.service").active_state, GetParam().active_state);
}

// Automatic enables, reloads and starts; Disabled only disables and leaves the unit stopped;
// Manual makes no call at all, so the unit stays as it was.
INSTANTIATE_TEST_SUITE_P(
    Types, SystemdRestores,
    testing::Values(
        RestoreCase{
            "Automatic",
            "Automatic",
            {"EnableUnitFiles bluetooth.service", "Reload", "StartUnit bluetooth.service replace"},
            "enabled",
            "active"},
        RestoreCase{
            "Disabled", "Disabled", {"DisableUnitFiles bluetooth.service"}, "disabled", "inactive"},
        RestoreCase{"Manual", "Manual", {}, "disabled", "inactive"}),
    test::CaseName());

TEST_F(SystemdUnits, AFailedJobIsAFailureWithSystemdsResult) {
  // The first manager is dropped before the second starts, so only one serves the bus at a time;
  // the new one reports the job on cups as failed.
  manager.reset();
  std::vector<StandinUnit> units = machine(files);
  units[0].job_result = "failed";
  auto started = StandinSystemd::start(units);
  ASSERT_TRUE(started) << started.error();
  manager = std::move(*started);
  // The job's result string is carried into the error message.
  EXPECT_EQ(change_service_unit("cups.service", true, "Automatic", bus),
            std::unexpected(
                std::string("l'arrêt de cups.service a échoué (résultat de systemd : failed)")));
}

TEST_F(SystemdUnits, TheManagersRefusalIsTheFailure) {
  // The first DisableUnitFiles is refused, and the change stops there: neither Reload nor StopUnit
  // is called, and cups stays active.
  manager->fail("DisableUnitFiles", 1, "org.freedesktop.DBus.Error.AccessDenied",
                "Interactive authentication required.");
  EXPECT_EQ(
      change_service_unit("cups.service", true, "Automatic", bus),
      std::unexpected(std::string("systemd a refusé : Interactive authentication required.")));
  EXPECT_EQ(manager->calls(), Calls{"DisableUnitFiles cups.service"});
  EXPECT_EQ(unit("cups.service").active_state, "active");
}

// The session bus from dbus-run-session is reachable, but nothing on it owns the systemd name, so
// each of the three calls returns an error.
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

// A socket path inside an empty temp folder does not exist, so connecting fails with errno 2, and
// the message embeds the OS error text shown.
TEST(SystemdWithoutManager, AnUnreachableBusSaysSo) {
  const test::TempFolder folder;
  const SystemdBus gone{.address = "unix:path=" + (folder / "no-bus").string()};
  EXPECT_EQ(read_service_units(gone),
            std::unexpected(std::string(
                "systemd ne fonctionne pas sur ce système (bus système injoignable : Fichier ou "
                "dossier introuvable (os error 2))")));
}

struct StateCase {
  std::string name;
  std::string state;
  std::string start_mode;
};

class UnitFileStates : public testing::TestWithParam<StateCase> {};

TEST_P(UnitFileStates, MapToStartModes) {
  EXPECT_EQ(start_mode_of_unit_file(GetParam().state), GetParam().start_mode);
}

// Unit file states map to three start modes: enabled, enabled-runtime and linked to Auto; static,
// indirect, generated and the empty state to Manual; disabled and both masked states to Disabled.
INSTANTIATE_TEST_SUITE_P(States, UnitFileStates,
                         testing::Values(StateCase{"Enabled", "enabled", "Auto"},
                                         StateCase{"EnabledRuntime", "enabled-runtime", "Auto"},
                                         StateCase{"Linked", "linked", "Auto"},
                                         StateCase{"Static", "static", "Manual"},
                                         StateCase{"Indirect", "indirect", "Manual"},
                                         StateCase{"Generated", "generated", "Manual"},
                                         StateCase{"NoFile", "", "Manual"},
                                         StateCase{"Disabled", "disabled", "Disabled"},
                                         StateCase{"Masked", "masked", "Disabled"},
                                         StateCase{"MaskedRuntime", "masked-runtime", "Disabled"}),
                         test::CaseName());

}  // namespace
}  // namespace talvo::platform
