// The cleaner tests' own entry: started with --elevated-clean, as the
// stand-in pkexec starts this program when it plays a granted elevation, it
// is the elevated worker, in the user's folders its arguments name;
// otherwise it runs the tests. Its clock stands a month ahead, as the tests'
// does, and its host root folder is the one its test names.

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
#include "kit/cleaner_fixture.h"
#include "platform/run/user_environment.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv, argv + argc);
  const auto found = std::find(arguments.begin(), arguments.end(), "--elevated-clean");
  if (found != arguments.end() && std::next(found) != arguments.end()) {
    std::optional<talvo::test::ScopedAdminAnswer> not_administrator;
    if (std::getenv(talvo::test::kWorkerNotAdministratorVariable) != nullptr) {
      not_administrator.emplace(false);
    }
    const char* host_root = std::getenv(talvo::test::kWorkerHostRootVariable);
    if (host_root == nullptr) return 3;
    const talvo::platform::ScopedStandIn<talvo::platform::HostRootFolder> host(
        std::make_shared<talvo::test::HostRootAt>(host_root));
    // The files its test made are old to it as they are to the test.
    const talvo::platform::ScopedStandIn<talvo::platform::WallClock> clock(
        talvo::test::month_ahead_clock());
    const std::span<const std::string> rest(std::next(found), arguments.end());
    talvo::platform::adopt_user_folder_arguments(rest.subspan(1));
    return talvo::elevated_clean_worker(rest.front());
  }
  testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
