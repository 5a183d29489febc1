/*
 * Drives service_action_worker directly with argument lists: a result path, an action, a unit name
 * and an optional start type. The fixture starts StandinSystemd with one active, enabled unit and
 * one disabled unit. It points the system bus address at the session bus, so the worker's calls
 * land there, and manager->calls() shows what reached it. Each case checks the return code, the
 * JSON report written to the result path and the calls made.
 */
#include "system/services_worker.h"

#include <gtest/gtest.h>

#include "kit/environment.h"
#include "kit/standin_systemd.h"
#include "kit/temp_folder.h"
#include "kit/worker_folder.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;
using Calls = std::vector<std::string>;

class ServiceWorker : public testing::Test {
 protected:
  void SetUp() override {
    auto started = test::StandinSystemd::start(
        {{.name = "cups.service", .active_state = "active", .unit_file_state = "enabled"},
         {.name = "saned.service", .unit_file_state = "disabled"}});
    ASSERT_TRUE(started) << started.error();
    manager = std::move(*started);
  }

  int run(std::vector<std::string> arguments) { return service_action_worker(arguments); }

  std::string report() const { return test::read_file(result); }

  test::TempFolder folder;
  // The report path sits in a folder made by make_worker_folder; the last test shows the worker
  // refuses paths anywhere else.
  fs::path result = test::make_worker_folder(folder.path()) / "talvo-svc-1.json";
  test::ScopedEnvironment system_bus{"DBUS_SYSTEM_BUS_ADDRESS", test::session_bus_address()};
  std::unique_ptr<test::StandinSystemd> manager;
};

TEST_F(ServiceWorker, WithoutArgumentsWritesNothing) {
  EXPECT_EQ(run({}), 0);
  // With no arguments there is no path to report to, so the worker returns 0 and the result folder
  // stays empty.
  EXPECT_TRUE(fs::is_empty(result.parent_path()));
  EXPECT_EQ(manager->calls(), Calls{});
}

TEST_F(ServiceWorker, WithOnlyAPathRefusesTheMissingName) {
  EXPECT_EQ(run({result.string()}), 0);
  EXPECT_EQ(report(), R"({"ok":false,"message":"Nom de service invalide."})");
  EXPECT_EQ(manager->calls(), Calls{});
}

TEST_F(ServiceWorker, RefusesTheProgramsOwnServiceInAnyCase) {
  // A mixed-case spelling of the program's own name is still refused, before any call reaches the
  // manager.
  EXPECT_EQ(run({result.string(), "stop", "MyTaLvO.service", "Automatic"}), 0);
  EXPECT_EQ(report(), R"({"ok":false,"message":"Nom de service invalide."})");
  EXPECT_EQ(manager->calls(), Calls{});
}

TEST_F(ServiceWorker, StopsAndReportsSuccess) {
  EXPECT_EQ(run({result.string(), "stop", "cups.service", "Automatic"}), 0);
  EXPECT_EQ(report(), R"({"ok":true,"message":""})");
  // The stop action disables the unit file, reloads, then stops the unit in replace mode, in that
  // order.
  EXPECT_EQ(manager->calls(),
            (Calls{"DisableUnitFiles cups.service", "Reload", "StopUnit cups.service replace"}));
}

TEST_F(ServiceWorker, AnyOtherActionRestoresThroughTheLabelAgain) {
  // The action is compared exactly: Stop is not stop, so it restores. The label auto in lower case
  // still gives enable, reload and start.
  EXPECT_EQ(run({result.string(), "Stop", "saned.service", "auto"}), 0);
  EXPECT_EQ(report(), R"({"ok":true,"message":""})");
  EXPECT_EQ(manager->calls(),
            (Calls{"EnableUnitFiles saned.service", "Reload", "StartUnit saned.service replace"}));
}

TEST_F(ServiceWorker, AMissingStartTypeRestoresManual) {
  EXPECT_EQ(run({result.string(), "start", "saned.service"}), 0);
  EXPECT_EQ(report(), R"({"ok":true,"message":""})");
  // With no start type the worker restores Manual, and on this disabled, inactive unit that makes
  // no call at all.
  EXPECT_EQ(manager->calls(), Calls{});
}

TEST_F(ServiceWorker, ReportsTheManagersRefusalAndStillEndsWithZero) {
  manager->fail("StopUnit", 1, "org.freedesktop.DBus.Error.AccessDenied", "Accès refusé");
  EXPECT_EQ(run({result.string(), "stop", "cups.service", "Manual"}), 0);
  // The manager's error text follows a fixed prefix in the report. The exit code stays 0 because
  // the report itself carries the failure.
  EXPECT_EQ(report(), R"({"ok":false,"message":"systemd a refusé : Accès refusé"})");
}

// The worker runs with administrator rights: it writes only where its
// requester alone could, and changes nothing for any other path.
TEST_F(ServiceWorker, APathOutsideAPrivateResultFolderChangesNothing) {
  const fs::path open_folder = folder / "talvo-worker-Zz99Yy";
  fs::create_directories(open_folder);
  fs::permissions(open_folder, fs::perms::all);
  for (const fs::path& path : {folder / "missing" / "r.json", folder / "talvo-svc-1.json",
                               open_folder / "talvo-svc-1.json", result.parent_path() / "r.json"}) {
    // Each path is refused with exit code 2 and is never created. The cases are a missing folder,
    // the bare temporary folder, a worker-named folder open to everyone, and another file name
    // inside the private result folder.
    EXPECT_EQ(run({path.string(), "stop", "cups.service"}), 2) << path;
    EXPECT_FALSE(fs::exists(path)) << path;
  }
  EXPECT_EQ(manager->calls(), Calls{});
}

}  // namespace
}  // namespace talvo
