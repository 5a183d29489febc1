/*
 * Starts the real program with DISPLAY and WAYLAND_DISPLAY unset and its data, runtime and
 * temporary folders under one temporary folder. It expects exit code 101, the no-display message
 * on standard error, and a panic line in startup.log under the data folder.
 */
#include <gtest/gtest.h>

#include "kit/environment.h"
#include "kit/temp_folder.h"
#include "platform/run/process_runner.h"

namespace talvo {
namespace {

TEST(NoDisplay, TheProgramSaysSoAndEndsWithAnError) {
  test::TempFolder root;
  test::ScopedEnvironment data("LOCALAPPDATA", (root / "data").string());
  std::filesystem::create_directory(root / "run");
  // The XDG base directory rules ask for a runtime folder readable only by its owner.
  std::filesystem::permissions(root / "run", std::filesystem::perms::owner_all);
  test::ScopedEnvironment runtime("XDG_RUNTIME_DIR", (root / "run").string());
  test::ScopedEnvironment temp("TMPDIR", root.path().string());
  test::ScopedEnvironment display("DISPLAY", std::nullopt);
  test::ScopedEnvironment wayland("WAYLAND_DISPLAY", std::nullopt);
  const auto ran =
      platform::run_process(TALVO_PROGRAM_PATH, {"--minimized"}, std::chrono::seconds(60));
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_EQ(ran->exit_code, 101);  // an orderly exit, not a signal
  EXPECT_NE(ran->standard_error.find("aucun affichage graphique n’est disponible"),
            std::string::npos)
      << ran->standard_error;
  const std::string log = test::read_file(root / "data" / "TALVO" / "startup.log");
  EXPECT_NE(log.find("] PANIC: thread 'main' panicked at "), std::string::npos) << log;
}

}  // namespace
}  // namespace talvo
