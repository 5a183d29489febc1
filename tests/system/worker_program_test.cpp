// The real program started in the service worker mode, as the elevated copy
// is started: it does the one change, writes its report and ends, and starts
// nothing of the resident program.
#include <gtest/gtest.h>

#include "kit/environment.h"
#include "kit/standin.h"
#include "kit/temp_folder.h"
#include "platform/process_runner.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;

class ServiceWorkerProgram : public testing::Test {
 protected:
  int run(const std::vector<std::string>& arguments) {
    const auto ran = platform::run_process(TALVO_PROGRAM_PATH, arguments);
    EXPECT_TRUE(ran) << ran.error();
    return ran ? ran->exit_code : -1;
  }

  test::TempFolder root;
  test::ScopedEnvironment local{"LOCALAPPDATA", (root / "local").string()};
  test::ScopedEnvironment no_display{"DISPLAY", std::nullopt};
  test::ScopedEnvironment no_wayland{"WAYLAND_DISPLAY", std::nullopt};
  test::Standin standin;
  fs::path result = root / "talvo-svc-9.json";
};

TEST_F(ServiceWorkerProgram, ChangesTheServiceAndWritesItsReport) {
  EXPECT_EQ(run({"--svc-action", result.string(), "stop", "SysMain", "Automatic"}), 0);
  EXPECT_EQ(test::read_file(result), R"({"ok":true,"message":""})");
  const auto calls = standin.calls("powershell");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].back(),
            "$ErrorActionPreference='Stop'; Set-Service -Name 'SysMain' -StartupType Disabled; "
            "Stop-Service -Name 'SysMain' -Force; 'OK'");
  EXPECT_FALSE(fs::exists(root / "local")) << "the worker started the resident program";
}

TEST_F(ServiceWorkerProgram, EndsWithZeroWithoutArguments) {
  EXPECT_EQ(run({"--minimized", "--svc-action"}), 0);
  EXPECT_TRUE(standin.calls("powershell").empty());
  EXPECT_FALSE(fs::exists(root / "local"));
}

}  // namespace
}  // namespace talvo
