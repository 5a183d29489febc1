// The cleaner tests' own entry: started with --elevated-clean, as the
// stand-in pkexec starts this program when it plays a granted elevation, it
// is the elevated worker, in the user's folders its arguments name;
// otherwise it runs the tests.

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cleaner/deep_clean.h"
#include "deep_clean_worker.h"
#include "kit/admin_answer.h"
#include "platform/run/user_environment.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv, argv + argc);
  const auto found = std::find(arguments.begin(), arguments.end(), "--elevated-clean");
  if (found != arguments.end() && std::next(found) != arguments.end()) {
    std::optional<talvo::test::ScopedAdminAnswer> not_administrator;
    if (std::getenv(talvo::test::kWorkerNotAdministratorVariable) != nullptr) {
      not_administrator.emplace(false);
    }
    const std::span<const std::string> rest(std::next(found), arguments.end());
    talvo::platform::adopt_user_folder_arguments(rest.subspan(1));
    return talvo::elevated_clean_worker(rest.front());
  }
  testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
