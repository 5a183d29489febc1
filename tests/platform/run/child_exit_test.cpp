/*
 * Runs sh scripts through spawn and checks that reap_child reports each end as a shell's $? would.
 * A normal exit gives its status, and a kill gives 128 plus the signal number.
 */
#include "platform/run/child_exit.h"

#include <cerrno>

#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "platform/base/os_error.h"
#include "platform/run/spawn.h"

namespace talvo::platform {
namespace {

struct EndCase {
  const char* name;
  std::string script;
  int expected_exit_code;
};

void PrintTo(const EndCase& c, std::ostream* out) {
  *out << c.name;
}

class ChildExit : public testing::TestWithParam<EndCase> {};

TEST_P(ChildExit, GivesTheCodeAShellWouldShow) {
  const auto child = spawn("/bin/sh", {"-c", GetParam().script}, {});
  ASSERT_TRUE(child) << child.error();
  const std::expected<int, std::string> exit_code = reap_child(child->pid);
  ASSERT_TRUE(exit_code) << exit_code.error();
  EXPECT_EQ(*exit_code, GetParam().expected_exit_code);
}

// $$ is the shell's own process id, so each kill ends the shell by that signal: signals 9, 15 and
// 6 give 137, 143 and 134.
INSTANTIATE_TEST_SUITE_P(Table, ChildExit,
                         testing::Values(EndCase{"success", "exit 0", 0},
                                         EndCase{"failure", "exit 3", 3},
                                         EndCase{"highest_code", "exit 255", 255},
                                         EndCase{"killed", "kill -KILL $$", 128 + 9},
                                         EndCase{"terminated", "kill -TERM $$", 128 + 15},
                                         EndCase{"aborted", "kill -ABRT $$", 128 + 6}),
                         test::CaseName());

TEST(ChildExitReap, FailsForAProcessThatIsNotOurChild) {
  // Process 1 is never this test's child, so the wait fails with ECHILD, and reap_child returns
  // that error's text.
  EXPECT_EQ(reap_child(1), std::unexpected(os_error_text(ECHILD)));
}

}  // namespace
}  // namespace talvo::platform
