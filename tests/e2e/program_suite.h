#pragma once

// One program for a whole end-to-end suite: the suite's SetUpTestSuite
// starts it with the suite's options, each test begins in the main window,
// and the program ends after the suite's last test.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "e2e/program_session.h"

namespace talvo::test {

class ProgramSuite : public testing::Test {
 protected:
  // A start that fails is a failure of the suite that gives the start's
  // error text, and its tests do not run; false then.
  static bool start_program(SessionOptions options);
  // Ends the program. A suite that holds more (a fixture folder, a server)
  // calls this first, then lets go of the rest.
  static void TearDownTestSuite();
  void SetUp() override;

  // A script's value in the page of the current window: a string as it is,
  // any other value as JSON text, a failure as "failed:<text>".
  static std::string run(const std::string& script);

  static inline std::unique_ptr<ProgramSession> session;
};

}  // namespace talvo::test
