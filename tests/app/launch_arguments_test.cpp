/*
 * Checks that format_argument_list prints a bracketed, comma-separated list of double-quoted
 * arguments with quotes and backslashes escaped, and "[]" for none.
 */
#include "app/launch_arguments.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

TEST(LaunchArguments, ListsEachArgumentQuoted) {
  EXPECT_EQ(format_argument_list({"talvo", "--scan", "/home/a b/\"q\"\\"}),
            R"(["talvo", "--scan", "/home/a b/\"q\"\\"])");
  EXPECT_EQ(format_argument_list({}), "[]");
}

}  // namespace
}  // namespace talvo
