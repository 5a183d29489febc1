/*
 * Tests is_admin. As root, the test runs this same binary again as an ordinary user through
 * setpriv, and only the child test runs there; it answers through its exit code, 10 for admin and
 * 11 for not. A scoped answer overrides is_admin until it goes out of scope.
 */
#include "platform/proc/administrator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "kit/admin_answer.h"
#include "kit/test_user.h"
#include "platform/proc/executable_path.h"
#include "platform/proc/process_table.h"
#include "platform/run/process_runner.h"

namespace talvo::platform {
namespace {

// Run again by the test below under another user: its exit code is the answer.
TEST(AdministratorChild, AnswersThroughItsExitCode) {
  if (std::getenv("TALVO_TEST_ADMIN_CHILD") == nullptr) GTEST_SKIP() << "only run as the child";
  // _Exit leaves without gtest's own exit handling, so the exit code carries only the answer.
  std::_Exit(is_admin() ? 10 : 11);
}

TEST(Administrator, IsTheEffectiveUserIdZero) {
  if (own_user_id() != 0) GTEST_SKIP() << "tests run as root";
  EXPECT_TRUE(is_admin());
  const std::string user = std::to_string(test::test_user());
  const auto child =
      run_process("setpriv", {"--reuid=" + user, "--regid=" + user, "--clear-groups", "env",
                              "TALVO_TEST_ADMIN_CHILD=1", executable_path()->native(),
                              "--gtest_filter=AdministratorChild.*"});
  ASSERT_TRUE(child) << child.error();
  // 11 shows the child did not count as admin once its user and group ids were changed.
  EXPECT_EQ(child->exit_code, 11) << child->standard_output << child->standard_error;
}

TEST(Administrator, TakesTheAnswerATestChoseUntilItIsGivenBack) {
  const bool real = is_admin();
  {
    // The chosen answer is the opposite of the real one, so the override is visible.
    const test::ScopedAdminAnswer chosen(!real);
    EXPECT_EQ(is_admin(), !real);
  }
  EXPECT_EQ(is_admin(), real);
}

}  // namespace
}  // namespace talvo::platform
