/*
 * Checks clear_hidden_attributes. Whatever form the drive root takes, it runs attrib over every
 * file on that drive. It answers success whatever attrib prints or returns, and fails, with a
 * French prefix, only when the program cannot start.
 */
#include "windows/attrib.h"

#include <gtest/gtest.h>

#include "kit/standin.h"

namespace talvo::windows {
namespace {

TEST(Attrib, RunsOverTheWholeDriveWhateverItsMountForm) {
  test::Standin standin;
  // The three forms have one, no or two trailing backslashes, and each must reduce to the same
  // E:\*.* pattern.
  for (const std::string_view mount : {"E:\\", "E:", "E:\\\\"}) {
    EXPECT_TRUE(clear_hidden_attributes(mount)) << mount;
    EXPECT_EQ(standin.calls("attrib").back(),
              (std::vector<std::string>{"-H", "-S", "/S", "/D", "E:\\*.*"}))
        << mount;
  }
}

// Files attrib could not change are not the restore's failure.
TEST(Attrib, ItsErrorsAndExitCodeAreNotExamined) {
  test::Standin standin;
  standin.answer("attrib", {.stderr_bytes = "Accès refusé - E:\\x.sys\n", .exit_code = 5});
  EXPECT_TRUE(clear_hidden_attributes("E:\\"));
}

TEST(Attrib, AProgramThatCannotStartFails) {
  // With PATH pointing to a missing folder, no program can be found.
  test::ScopedEnvironment no_programs{"PATH", "/nonexistent"};
  const auto cleared = clear_hidden_attributes("E:\\");
  ASSERT_FALSE(cleared);
  EXPECT_TRUE(cleared.error().starts_with("Restauration impossible : ")) << cleared.error();
}

}  // namespace
}  // namespace talvo::windows
