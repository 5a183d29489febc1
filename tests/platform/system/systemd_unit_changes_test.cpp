// Stops and restores of systemd's service units, against a stand-in manager
// on the private session bus each case gets (dbus-run-session).
#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "kit/standin_systemd.h"
#include "platform/system/systemd_units.h"
#include "systemd_standin_machine.h"

namespace talvo::platform {
namespace {

TEST_F(SystemdUnits, AStopDisablesReloadsThenStopsAndWaitsForTheJob) {
  // A stop disables the unit file, reloads the manager so the change takes hold, then stops the
  // unit with mode replace; inactive afterwards shows the stop job ran to its end.
  ASSERT_EQ(change_service_unit("cups.service", true, "Automatic", bus),
            (std::expected<void, std::string>{}));
  EXPECT_EQ(manager->calls(),
            (Calls{"DisableUnitFiles cups.service", "Reload", "StopUnit cups.service replace"}));
  EXPECT_EQ(unit("cups.service").active_state, "inactive");
  EXPECT_EQ(unit("cups.service").unit_file_state, "disabled");
}

TEST_F(SystemdUnits, AStopOfADisabledUnitHasNothingToReload) {
  // bluetooth.service is already disabled, so disabling it changes nothing and no Reload follows.
  ASSERT_TRUE(change_service_unit("bluetooth.service", true, "Disabled", bus));
  EXPECT_EQ(manager->calls(),
            (Calls{"DisableUnitFiles bluetooth.service", "StopUnit bluetooth.service replace"}));
}

struct RestoreCase {
  std::string name;
  std::string start_type;
  Calls calls;
  std::string file_state;
  std::string active_state;
};

class SystemdRestores : public SystemdUnits, public testing::WithParamInterface<RestoreCase> {};

TEST_P(SystemdRestores, FollowTheStartType) {
  // The start type decides the calls: Automatic enables, reloads and starts; Disabled only
  // disables; Manual makes none.
  ASSERT_TRUE(change_service_unit("bluetooth.service", false, GetParam().start_type, bus));
  EXPECT_EQ(manager->calls(), GetParam().calls);
  EXPECT_EQ(unit("bluetooth.service").unit_file_state, GetParam().file_state);
  EXPECT_EQ(unit("bluetooth.service").active_state, GetParam().active_state);
}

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
  // The manager is restarted with cups.service, the first unit of machine(), set to end its job as
  // failed, while bus keeps the address set in SetUp; the failure text carries systemd's result
  // word.
  manager.reset();
  std::vector<test::StandinUnit> units = machine(files);
  units[0].job_result = "failed";
  auto started = test::StandinSystemd::start(units);
  ASSERT_TRUE(started) << started.error();
  manager = std::move(*started);
  EXPECT_EQ(change_service_unit("cups.service", true, "Automatic", bus),
            std::unexpected(
                std::string("l'arrêt de cups.service a échoué (résultat de systemd : failed)")));
}

TEST_F(SystemdUnits, TheManagersRefusalIsTheFailure) {
  // The 1 picks the first DisableUnitFiles call, just as the 2 and 3 given to GetAll in the
  // listing tests pick the second and third unit read.
  manager->fail("DisableUnitFiles", 1, "org.freedesktop.DBus.Error.AccessDenied",
                "Interactive authentication required.");
  EXPECT_EQ(
      change_service_unit("cups.service", true, "Automatic", bus),
      std::unexpected(std::string("systemd a refusé : Interactive authentication required.")));
  // Nothing follows the refusal, so cups.service is left running.
  EXPECT_EQ(manager->calls(), Calls{"DisableUnitFiles cups.service"});
  EXPECT_EQ(unit("cups.service").active_state, "active");
}

}  // namespace
}  // namespace talvo::platform
