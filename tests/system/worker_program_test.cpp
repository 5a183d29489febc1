// The real program started in the service worker mode, as the elevated copy
// is started: it does the one change with the service manager, writes its
// report and ends, and starts nothing of the resident program.
#include <gtest/gtest.h>

#include "kit/environment.h"
#include "kit/standin_systemd.h"
#include "kit/temp_folder.h"
#include "kit/worker_folder.h"
#include "platform/run/process_runner.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;
using Calls = std::vector<std::string>;

class ServiceWorkerProgram : public testing::Test {
 protected:
  void SetUp() override {
    auto started = test::StandinSystemd::start(
        {{.name = "cups.service", .active_state = "active", .unit_file_state = "enabled"}});
    ASSERT_TRUE(started) << started.error();
    manager = std::move(*started);
  }

  int run(const std::vector<std::string>& arguments) {
    const auto ran = platform::run_process(TALVO_PROGRAM_PATH, arguments);
    EXPECT_TRUE(ran) << ran.error();
    return ran ? ran->exit_code : -1;
  }

  test::TempFolder root;
  test::ScopedEnvironment local{"LOCALAPPDATA", (root / "local").string()};
  test::ScopedEnvironment no_display{"DISPLAY", std::nullopt};
  test::ScopedEnvironment no_wayland{"WAYLAND_DISPLAY", std::nullopt};
  test::ScopedEnvironment system_bus{"DBUS_SYSTEM_BUS_ADDRESS", test::session_bus_address()};
  std::unique_ptr<test::StandinSystemd> manager;
  fs::path result = test::make_worker_folder(root.path()) / "talvo-svc-9.json";
};

TEST_F(ServiceWorkerProgram, ChangesTheServiceAndWritesItsReport) {
  EXPECT_EQ(run({"--svc-action", result.string(), "stop", "cups.service", "Automatic"}), 0);
  EXPECT_EQ(test::read_file(result), R"({"ok":true,"message":""})");
  EXPECT_EQ(manager->calls(),
            (Calls{"DisableUnitFiles cups.service", "Reload", "StopUnit cups.service replace"}));
  EXPECT_FALSE(fs::exists(root / "local")) << "the worker started the resident program";
}

TEST_F(ServiceWorkerProgram, EndsWithZeroWithoutArguments) {
  EXPECT_EQ(run({"--minimized", "--svc-action"}), 0);
  EXPECT_EQ(manager->calls(), Calls{});
  EXPECT_FALSE(fs::exists(root / "local"));
}

}  // namespace
}  // namespace talvo
