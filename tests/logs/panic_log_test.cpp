/*
 * Tests the panic logger with LOCALAPPDATA pointed at a temporary folder, reading startup.log
 * below it. A guarded thread's exception, an unknown exception, std::terminate and a fatal signal
 * each leave a PANIC line. With a data folder owned by another user, the line goes to standard
 * error instead.
 */
#include "logs/panic_log.h"

#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "kit/environment.h"
#include "kit/temp_folder.h"
#include "logs/startup_log.h"
#include "store/data_folder.h"

namespace talvo {
namespace {

class PanicLog : public testing::Test {
 protected:
  test::TempFolder root_;
  // Declared after root_, so it can use root_'s path; it is destroyed first, restoring the
  // variable before the folder is removed.
  test::ScopedEnvironment local_{"LOCALAPPDATA", root_.path().string()};
  std::string log() const { return test::read_file(root_ / "TALVO" / "startup.log"); }
};

TEST_F(PanicLog, GuardedThreadLogsAndTheProgramGoesOn) {
  std::thread worker([] { run_guarded("worker", [] { throw std::runtime_error("boom"); }); });
  worker.join();
  const std::string content = log();
  EXPECT_NE(content.find("] PANIC: thread 'worker' panicked at "), std::string::npos) << content;
  EXPECT_NE(content.find("panic_log_test.cpp:"), std::string::npos);
  // The location ends its line with a colon, and the exception text follows on the last line.
  EXPECT_TRUE(content.ends_with(":\nboom\n"));
}

TEST_F(PanicLog, UnknownExceptionIsNamed) {
  run_guarded("worker", [] { throw 42; });
  EXPECT_TRUE(log().ends_with("\nunknown exception\n"));
}

TEST_F(PanicLog, TerminateIsLoggedBeforeTheProcessEnds) {
  // The block runs in a child process, and the log it writes stays on disk for the parent to read
  // afterwards; the empty pattern accepts any standard error.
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
  // std::terminate ends in an abort; finding no SIGABRT line shows that the abort is not logged a
  // second time.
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

// Nothing is written in a data folder that was refused: the line goes to
// standard error.
TEST_F(PanicLog, FatalSignalWithARefusedDataFolderGoesToStandardError) {
  // chown to another user's id needs root.
  if (::geteuid() != 0) GTEST_SKIP() << "a folder of another user needs root";
  const std::filesystem::path folder = root_ / "TALVO";
  std::filesystem::create_directories(folder);
  // A folder owned by another user is what makes the check below refuse it.
  ASSERT_EQ(::chown(folder.c_str(), 1234, 1234), 0);
  ASSERT_EQ(check_data_folders().refusals.size(), 1u);
  EXPECT_DEATH(
      {
        install_panic_logger();
        std::raise(SIGSEGV);
      },
      "\\] PANIC: fatal signal SIGSEGV");
  // The child wrote nothing into the refused folder; the death pattern shows the line went to
  // standard error.
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  std::filesystem::remove_all(folder);
  const DataFolderCheck again = check_data_folders();
  // With the folder gone, a fresh check finds no refusal.
  EXPECT_TRUE(again.refusals.empty());
}

}  // namespace
}  // namespace talvo
