/*
 * Checks is_admin against answers that test::Standin gives for the powershell command: its output
 * and exit code decide the result. Each call runs the exact role query again. Without powershell
 * on PATH the answer is false.
 */
#include "windows/administrator.h"

#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "kit/environment.h"
#include "kit/standin.h"
#include "kit/temp_folder.h"

namespace talvo::windows {
namespace {

using Calls = std::vector<std::vector<std::string>>;

const std::string kIsAdminQuery =
    "([Security.Principal.WindowsPrincipal][Security.Principal.WindowsIdentity]::GetCurrent())."
    "IsInRole([Security.Principal.WindowsBuiltinRole]::Administrator)";

struct AdminCase {
  const char* name;
  std::string stdout_bytes;
  int exit_code;
  bool expected;
};

// Prints only the case name, so a failing case is shown by its name rather than its output bytes.
void PrintTo(const AdminCase& c, std::ostream* out) {
  *out << c.name;
}

class IsAdmin : public testing::TestWithParam<AdminCase> {
 protected:
  test::Standin standin_;
};

TEST_P(IsAdmin, TrustsOnlyTheWordTrue) {
  standin_.answer("powershell",
                  {.stdout_bytes = GetParam().stdout_bytes, .exit_code = GetParam().exit_code});
  EXPECT_EQ(is_admin(), GetParam().expected);
}

// The output is trimmed, Unicode blanks included, and compared to true without regard to case. Any
// other word, a split word, empty output or a non-zero exit code gives false.
INSTANTIATE_TEST_SUITE_P(Table, IsAdmin,
                         testing::Values(AdminCase{"as_printed", "True\r\n", 0, true},
                                         AdminCase{"blanks_around", " true\r\n", 0, true},
                                         AdminCase{"upper_case", "TRUE", 0, true},
                                         AdminCase{"unicode_blanks", "\u00A0tRuE\u3000", 0, true},
                                         AdminCase{"false", "False\r\n", 0, false},
                                         AdminCase{"longer_word", "trueX", 0, false},
                                         AdminCase{"split_word", "tr ue", 0, false},
                                         AdminCase{"empty", "", 0, false},
                                         AdminCase{"failure", "True\r\n", 1, false}),
                         test::CaseName());

TEST(IsAdminQuery, IsAskedExactlyEveryTime) {
  test::Standin standin;
  standin.answer("powershell", {.stdout_bytes = "True\r\n"});
  EXPECT_TRUE(is_admin());
  EXPECT_TRUE(is_admin());
  const std::vector<std::string> query = {"-NoProfile", "-NonInteractive", "-Command",
                                          kIsAdminQuery};
  // Two calls run two identical queries with these exact arguments, so the answer is never cached.
  EXPECT_EQ(standin.calls("powershell"), (Calls{query, query}));
}

TEST(IsAdminWithoutPowerShell, IsFalse) {
  const test::TempFolder empty;
  // PATH points at an empty folder, so powershell cannot be found and is_admin returns false
  // instead of failing.
  const test::ScopedEnvironment path("PATH", empty.path().string());
  EXPECT_FALSE(is_admin());
}

}  // namespace
}  // namespace talvo::windows
