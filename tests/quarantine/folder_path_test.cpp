/*
 * Checks how split_last_component cuts a path, and checks that open_folder_path follows links
 * along its path while open_subfolder refuses both a link and "..".
 */
#include "platform/files/folder_path.h"

#include <cerrno>

#include <gtest/gtest.h>

#include "kit/temp_folder.h"

namespace talvo::platform {
namespace {

struct TailCase {
  std::string_view path;
  std::string_view folder;  // empty: no usable last component
  std::string_view name;
};

TEST(SplitLastComponent, CutsBeforeTheLastName) {
  // An empty folder marks paths with no usable last name: a trailing slash, the root, the empty
  // path, and a last name of ".." or ".". A doubled separator, as in "a//c", is dropped from the
  // folder part.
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

TEST(OpenFolderPath, FollowsLinksOnTheWayButOpenSubfolderDoesNot) {
  test::TempFolder root;
  std::filesystem::create_directories(root / "real" / "inner");
  std::filesystem::create_directory_symlink(root / "real", root / "link");
  // The path runs through a folder link, and it still opens.
  EXPECT_TRUE(open_folder_path((root / "link" / "inner").native()));
  const auto base = open_folder_path(root.path().native());
  ASSERT_TRUE(base);
  EXPECT_TRUE(open_subfolder(base->get(), "real"));
  // The same entry that open_folder_path followed is refused when opened as a single subfolder.
  EXPECT_FALSE(open_subfolder(base->get(), "link"));
  EXPECT_FALSE(open_subfolder(base->get(), ".."));
  const auto missing = open_folder_path((root / "missing").native());
  ASSERT_FALSE(missing);
  // The error is the errno value, not text.
  EXPECT_EQ(missing.error(), ENOENT);
}

}  // namespace
}  // namespace talvo::platform
