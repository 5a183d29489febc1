/*
 * Checks split_last_component against a table of paths: each splits into its folder and last name,
 * or yields nothing when it ends in a slash, is empty, is the root, or ends in "." or "..".
 */
#include "platform/files/folder_path.h"

#include <gtest/gtest.h>

namespace talvo::platform {
namespace {

struct TailCase {
  std::string_view path;
  std::string_view folder;  // empty: no usable last component
  std::string_view name;
};

TEST(SplitLastComponent, CutsBeforeTheLastName) {
  // A name at the root keeps "/" as its folder, a bare name gets ".", and doubled slashes before
  // the name fold away, so "a//c" gives folder "a".
  const TailCase cases[] = {
      {"/a/b/c", "/a/b", "c"}, {"/c", "/", "c"},  {"c", ".", "c"}, {"a//c", "a", "c"},
      {"//c", "/", "c"},       {"/a/b/", "", ""}, {"/", "", ""},   {"", "", ""},
      {"/a/..", "", ""},       {"/a/.", "", ""},
  };
  for (const TailCase& c : cases) {
    const std::optional<PathTail> tail = split_last_component(c.path);
    if (c.folder.empty()) {
      EXPECT_FALSE(tail) << c.path;
      continue;
    }
    ASSERT_TRUE(tail) << c.path;
    EXPECT_EQ(tail->folder, c.folder) << c.path;
    EXPECT_EQ(tail->name, c.name) << c.path;
  }
}

}  // namespace
}  // namespace talvo::platform
