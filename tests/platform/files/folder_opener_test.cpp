// The one opener of a folder that follows no link: the kernel's one-call
// resolution and the step-by-step walk give the same answers, and a path
// longer than one call takes still opens.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "kit/temp_folder.h"
#include "platform/files/file_identity.h"
#include "platform/files/folder_path.h"

namespace talvo::platform {
namespace {

namespace fs = std::filesystem;

struct OpenerCase {
  std::string name;
  std::string relative;  // from the fixture folder
  int error;             // 0: opened
};

void PrintTo(const OpenerCase& c, std::ostream* out) {
  *out << c.name;
}

class FolderWithoutLinks : public testing::TestWithParam<OpenerCase> {
 protected:
  // a/b/c, a link to a folder at depth 1 and in the last place, a file in a
  // folder's place.
  void SetUp() override {
    fs::create_directories(root / "a/b/c");
    fs::create_directories(outside / "b/c");
    fs::create_directory_symlink(outside.path(), root / "link");
    fs::create_directory_symlink(root / "a/b", root / "a/last-link");
    root.write("a/file.txt", "x");
    handle = Descriptor(::open(root.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(handle.valid());
  }

  void expect_answer(const std::expected<Descriptor, int>& opened) const {
    const fs::path wanted = root / GetParam().relative;
    if (GetParam().error == 0) {
      ASSERT_TRUE(opened) << opened.error();
      EXPECT_EQ(identity_of_handle(opened->get()), identity_of(wanted));
      EXPECT_EQ(::fcntl(opened->get(), F_GETFL) & O_ACCMODE, O_RDONLY) << "open for reading";
    } else {
      ASSERT_FALSE(opened);
      EXPECT_EQ(opened.error(), GetParam().error);
    }
  }

  test::TempFolder root;
  test::TempFolder outside;
  Descriptor handle;
};

TEST_P(FolderWithoutLinks, FromAnOpenFolderInOneCall) {
  expect_answer(open_folder_without_links(handle.get(), GetParam().relative));
}

TEST_P(FolderWithoutLinks, FromAnOpenFolderStepByStep) {
  std::vector<FileIdentity> on_the_way;
  expect_answer(open_folder_without_links(handle.get(), GetParam().relative, &on_the_way));
  if (GetParam().error == 0) {
    EXPECT_EQ(on_the_way.front(), identity_of(root.path())) << "the start folder first";
    EXPECT_EQ(on_the_way.back(), identity_of(root / GetParam().relative)) << "the opened one last";
  }
}

TEST_P(FolderWithoutLinks, ByItsAbsolutePath) {
  expect_answer(open_folder_without_links((root / GetParam().relative).native()));
}

INSTANTIATE_TEST_SUITE_P(Table, FolderWithoutLinks,
                         testing::Values(OpenerCase{"Deep", "a/b/c", 0},
                                         OpenerCase{"ThroughDotDot", "a/b/../b/c", 0},
                                         OpenerCase{"DoubleSlashes", "a//b///c", 0},
                                         OpenerCase{"LinkOnTheWay", "link/b/c", ELOOP},
                                         OpenerCase{"LinkInTheLastPlace", "a/last-link", ELOOP},
                                         OpenerCase{"FileOnTheWay", "a/file.txt/c", ENOTDIR},
                                         OpenerCase{"FileInTheLastPlace", "a/file.txt", ENOTDIR},
                                         OpenerCase{"Missing", "a/missing", ENOENT}),
                         test::CaseName());

TEST(FolderWithoutLinksDeep, APathLongerThanOneCallTakesStillOpens) {
  const test::TempFolder root;
  const std::string name(200, 'd');
  std::string relative;
  const Descriptor top(::open(root.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  int folder = ::dup(top.get());
  // Made one level at a time: mkdir is given a single name each step too.
  for (int level = 0; level < 30; ++level) {
    ASSERT_EQ(::mkdirat(folder, name.c_str(), 0700), 0);
    const int inner = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(folder);
    folder = inner;
    relative += (relative.empty() ? "" : "/") + name;
  }
  const std::optional<FileIdentity> deepest = identity_of_handle(folder);
  ::close(folder);
  ASSERT_GT(relative.size(), 4096u);

  const auto opened = open_folder_without_links(top.get(), relative);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(identity_of_handle(opened->get()), deepest);
}

TEST(FolderRefusingLink, FollowsLinksOnTheWayButNotInItsOwnPlace) {
  const test::TempFolder root;
  fs::create_directories(root / "real/inner");
  fs::create_directory_symlink(root / "real", root / "via");
  fs::create_directory_symlink(root / "real/inner", root / "real/inner-link");
  EXPECT_TRUE(open_folder_refusing_link((root / "via/inner").native()));
  EXPECT_TRUE(open_folder_refusing_link((root / "via/inner/").native()));
  EXPECT_EQ(open_folder_refusing_link((root / "via/inner-link").native()).error(), ELOOP);
  EXPECT_EQ(open_folder_refusing_link((root / "via/missing").native()).error(), ENOENT);
  EXPECT_TRUE(open_folder_refusing_link("/"));
}

}  // namespace
}  // namespace talvo::platform
