// The suite fixture's start, without a display: a start that fails is a
// test failure that gives the start's own error text, and leaves no session.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "e2e/program_suite.h"
#include "kit/temp_folder.h"

namespace talvo {
namespace {

// The fixture's start, reached from outside a suite of its own.
struct StartProbe : test::ProgramSuite {
  using ProgramSuite::session;
  using ProgramSuite::start_program;
};

// The session bus is a socket nobody listens on: the stand-in panel cannot
// come up, and the start ends before any program runs.
TEST(ProgramSuiteStart, AStartThatFailsGivesTheStartsErrorText) {
  // The statement under test may only reach static names.
  static const test::TempFolder root;
  static const test::SessionOptions no_bus{
      .environment = {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (root / "no-bus").string()}}};
  static bool started = true;
  EXPECT_NONFATAL_FAILURE(started = StartProbe::start_program(no_bus),
                          "the program did not start: panel: ");
  EXPECT_FALSE(started);
  EXPECT_FALSE(StartProbe::session);
}

}  // namespace
}  // namespace talvo
