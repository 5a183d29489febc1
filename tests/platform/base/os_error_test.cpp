#include "platform/base/os_error.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace talvo::platform {
namespace {

TEST(OsErrorText, NamesMessageAndCode) {
  EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(EACCES), "Permission denied (os error 13)");
}

}  // namespace
}  // namespace talvo::platform
