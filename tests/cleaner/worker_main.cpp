// The cleaner tests' own entry: started with --elevated-clean, as the
// stand-in PowerShell starts this program when it plays a granted elevation,
// it is the elevated worker; otherwise it runs the tests.

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cleaner/deep_clean.h"
#include "deep_clean_worker.h"
#include "platform/elevated_relaunch.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv, argv + argc);
  const auto found = std::find(arguments.begin(), arguments.end(), "--elevated-clean");
  if (found != arguments.end() && std::next(found) != arguments.end()) {
    // The worker may be given a stand-in of its own, one that makes it an
    // administrator as an elevated copy is.
    if (const char* standin = std::getenv(talvo::test::kWorkerStandinVariable)) {
      ::setenv("TALVO_STANDIN_DIR", standin, 1);
    }
    return talvo::elevated_clean_worker(
        talvo::platform::without_surrounding_quotes(*std::next(found)));
  }
  testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
