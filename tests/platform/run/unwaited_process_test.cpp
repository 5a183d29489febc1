#include "platform/run/unwaited_process.h"

#include <gtest/gtest.h>

#include "kit/child_processes.h"
#include "kit/environment.h"
#include "kit/eventually.h"
#include "kit/standin.h"
#include "kit/temp_folder.h"

namespace talvo::platform {
namespace {

TEST(UnwaitedProcess, ReturnsAtOnceAndIsReapedWhenItEnds) {
  test::Standin standin;
  // The program outlives the call: it only answers after the start returned.
  standin.answer("cmd", {.sleep_seconds = 3});
  // The empty string stays an argument of its own in the recorded call.
  ASSERT_TRUE(start_unwaited_process("cmd", {"/C", "start", "", "sfc", "/scannow"}));
  EXPECT_FALSE(test::own_children().empty());
  // eventually polls until the condition holds. An unreaped zombie still counts as a child, so an
  // empty list means it was reaped.
  EXPECT_TRUE(test::eventually([] { return test::own_children().empty(); }))
      << "the program stayed behind as a zombie";
  EXPECT_EQ(standin.calls("cmd"),
            (std::vector<std::vector<std::string>>{{"/C", "start", "", "sfc", "/scannow"}}));
}

TEST(UnwaitedProcess, FailsForAMissingProgram) {
  const test::TempFolder empty;
  // PATH holds only an empty folder, so "cmd" cannot be found.
  const test::ScopedEnvironment path{"PATH", empty.path().string()};
  const auto started = start_unwaited_process("cmd", {});
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "program not found");
}

TEST(UnwaitedProcess, RefusesAnArgumentWithANulByte) {
  test::Standin standin;
  EXPECT_FALSE(start_unwaited_process("cmd", {std::string("a\0b", 3)}));
  EXPECT_TRUE(test::own_children().empty());
}

}  // namespace
}  // namespace talvo::platform
