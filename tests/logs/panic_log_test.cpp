#include "logs/panic_log.h"

#include <csignal>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "kit/environment.h"
#include "kit/temp_folder.h"
#include "logs/startup_log.h"

namespace talvo {
namespace {

class PanicLog : public testing::Test {
 protected:
  test::TempFolder root_;
  test::ScopedEnvironment local_{"LOCALAPPDATA", root_.path().string()};
  std::string log() const { return test::read_file(root_ / "TALVO" / "startup.log"); }
};

TEST_F(PanicLog, GuardedThreadLogsAndTheProgramGoesOn) {
  std::thread worker([] { run_guarded("worker", [] { throw std::runtime_error("boom"); }); });
  worker.join();
  const std::string content = log();
  EXPECT_NE(content.find("] PANIC: thread 'worker' panicked at "), std::string::npos) << content;
  EXPECT_NE(content.find("panic_log_test.cpp:"), std::string::npos);
  EXPECT_TRUE(content.ends_with(":\nboom\n"));
}

TEST_F(PanicLog, UnknownExceptionIsNamed) {
  run_guarded("worker", [] { throw 42; });
  EXPECT_TRUE(log().ends_with("\nunknown exception\n"));
}

TEST_F(PanicLog, TerminateIsLoggedBeforeTheProcessEnds) {
  EXPECT_DEATH(
      {
        install_panic_logger();
        try {
          throw std::logic_error("fatal in main");
        } catch (...) {
          std::terminate();
        }
      },
      "");
  EXPECT_NE(log().find("] PANIC: uncaught exception: fatal in main\n"), std::string::npos);
  EXPECT_EQ(log().find("SIGABRT"), std::string::npos);  // one line, not two
}

TEST_F(PanicLog, FatalSignalIsLogged) {
  EXPECT_DEATH(
      {
        install_panic_logger();
        std::raise(SIGSEGV);
      },
      "");
  EXPECT_NE(log().find("] PANIC: fatal signal SIGSEGV\n"), std::string::npos) << log();
}

}  // namespace
}  // namespace talvo
