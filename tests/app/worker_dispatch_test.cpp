// The program itself started in each worker mode: the switch reaches its
// worker, which writes its result and ends the process with its code.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "kit/temp_folder.h"
#include "kit/worker_folder.h"
#include "platform/run/process_runner.h"

namespace talvo {
namespace {

struct Started {
  int exit_code = -1;
  std::string result;  // the result file, "missing" when none was written
};

class WorkerDispatch : public testing::Test {
 protected:
  Started start(const std::vector<std::string>& arguments) {
    std::filesystem::remove(result_path());
    const auto ran = platform::run_process(TALVO_PROGRAM_PATH, arguments);
    EXPECT_TRUE(ran) << (ran ? "" : ran.error());
    return {ran ? ran->exit_code : -1,
            std::filesystem::exists(result_path()) ? test::read_file(result_path()) : "missing"};
  }

  // Only a result file in a private result folder is taken.
  std::string result_path() const { return (folder_ / fmt::format("{}1.json", prefix_)).native(); }

  test::TempFolder out_;
  std::filesystem::path folder_ = test::make_worker_folder(out_.path());
  std::string prefix_ = "talvo-usbprotect-";
};

TEST_F(WorkerDispatch, TheUsbSwitchRunsTheWriteProtectionWorker) {
  const Started too_few = start({"--usb-protect", "on"});
  EXPECT_EQ(too_few.exit_code, 2);
  EXPECT_EQ(too_few.result, "missing");
  // The system drive is never changed: the worker drops it.
  const Started system_only = start({"--minimized", "--usb-protect", "on", result_path(), "/"});
  EXPECT_EQ(system_only.exit_code, 0);
  EXPECT_EQ(system_only.result, "[]");
  // Any other place for the result is refused before any drive is touched.
  const std::string outside = (out_ / "r.json").native();
  const auto refused = platform::run_process(TALVO_PROGRAM_PATH, {"--usb-protect", "on", outside});
  ASSERT_TRUE(refused) << refused.error();
  EXPECT_EQ(refused->exit_code, 2);
  EXPECT_NE(refused->standard_error.find("Fichier de résultat refusé"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(outside));
}

TEST_F(WorkerDispatch, TheServiceSwitchRunsTheServiceWorker) {
  prefix_ = "talvo-svc-";
  const Started started = start({"--svc-action", result_path(), "stop"});
  EXPECT_EQ(started.exit_code, 0);
  EXPECT_EQ(started.result, R"({"ok":false,"message":"Nom de service invalide."})");
}

TEST_F(WorkerDispatch, TheCleanerSwitchWithoutItsPathEndsAtOnce) {
  EXPECT_EQ(start({"--elevated-clean"}).exit_code, 2);
}

}  // namespace
}  // namespace talvo
