// The one folder opener over each of its policies: one table of paths, with
// real links and real owners, each path opened in one call where the kernel
// can and step by step when the folders on the way are asked for, from an
// open folder and by its absolute path; and paths longer than one call takes.

#include "platform/files/folder_opener.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "kit/temp_folder.h"
#include "platform/files/file_identity.h"

namespace talvo::platform {
namespace {

namespace fs = std::filesystem;

// Owners of the fixture's folders and links, used by no other test.
constexpr std::uint32_t kOwner = 5101;
// A second owner, apart from kOwner, whose links and folders owner_safe refuses.
constexpr std::uint32_t kThirdUser = 5102;

// Every test runs each of these policies, in the order in which Answers lists its fields.
constexpr std::array kPolicies = {FolderPolicy::follow_links, FolderPolicy::no_links,
                                  FolderPolicy::no_link_at_end, FolderPolicy::beneath,
                                  FolderPolicy::owner_safe};

// Labels each policy in SCOPED_TRACE, so a failure shows which policy gave it.
const char* policy_name(FolderPolicy policy) {
  switch (policy) {
    case FolderPolicy::follow_links:
      return "follow_links";
    case FolderPolicy::no_links:
      return "no_links";
    case FolderPolicy::no_link_at_end:
      return "no_link_at_end";
    case FolderPolicy::beneath:
      return "beneath";
    case FolderPolicy::owner_safe:
      return "owner_safe";
  }
  // Reached only for a value outside the enum.
  return "?";
}

// The answer of each policy, in the order of kPolicies; 0: opened.
struct Answers {
  int follow_links;
  int no_links;
  int no_link_at_end;
  int beneath;
  int owner_safe;

  // Picks the expected answer for a policy. The -1 returned for an unknown value matches neither
  // success nor any errno.
  int of(FolderPolicy policy) const {
    switch (policy) {
      case FolderPolicy::follow_links:
        return follow_links;
      case FolderPolicy::no_links:
        return no_links;
      case FolderPolicy::no_link_at_end:
        return no_link_at_end;
      case FolderPolicy::beneath:
        return beneath;
      case FolderPolicy::owner_safe:
        return owner_safe;
    }
    return -1;
  }
};

struct OpenerCase {
  std::string name;
  std::string relative;  // from the fixture folder
  Answers answers;
};

// Lets gtest print a case by its name rather than by its bytes.
void PrintTo(const OpenerCase& c, std::ostream* out) {
  *out << c.name;
}

// lchown changes the link itself, not its target. Giving a file to another user needs privilege,
// so the fixture asserts that each change succeeds.
void link_owned_by(const fs::path& target, const fs::path& link, std::uint32_t owner) {
  fs::create_directory_symlink(target, link);
  ASSERT_EQ(::lchown(link.c_str(), owner, owner), 0);
}

void folder_owned_by(const fs::path& folder, std::uint32_t owner) {
  fs::create_directories(folder);
  ASSERT_EQ(::chown(folder.c_str(), owner, owner), 0);
}

class OpenFolder : public testing::TestWithParam<OpenerCase> {
 protected:
  // Root's folders a/b/c, a file in a folder's place, root's links (absolute,
  // relative, looping); the owner's folders with a root folder inside, the
  // owner's links and a third user's; the third user's folders.
  void SetUp() override {
    fs::create_directories(root / "a/b/c");
    root.write("a/file.txt", "x");
    fs::create_directories(outside / "b/c");
    fs::create_directory_symlink(outside.path(), root / "link");
    fs::create_directory_symlink(root / "a/b", root / "a/last-link");
    fs::create_directory_symlink("b", root / "a/rel-link");
    fs::create_directory_symlink("loop", root / "loop");
    // This call makes mine along with inner but hands only inner to kOwner, and the next line then
    // hands mine over too.
    folder_owned_by(root / "mine/inner", kOwner);
    folder_owned_by(root / "mine", kOwner);
    // Left with the caller as owner, so a folder of another owner inside kOwner's folder is still
    // on the table.
    fs::create_directories(root / "mine/root-folder");
    link_owned_by(root / "a/b", root / "mine/own-link", kOwner);
    link_owned_by(root / "a/b", root / "mine/third-link", kThirdUser);
    // A link owned by kOwner whose target, made just below, belongs to kThirdUser.
    link_owned_by(root / "third/inner", root / "mine/to-third", kOwner);
    folder_owned_by(root / "third/inner", kThirdUser);
    folder_owned_by(root / "third", kThirdUser);
    // The fixture folder is opened once, and each case in the first two tests starts from this
    // handle.
    std::expected<Descriptor, int> opened = open_folder(kWorkingFolder, root.path().native());
    ASSERT_TRUE(opened);
    handle = std::move(*opened);
  }

  // owner is the user whose folders and links owner_safe accepts. A non-null on_the_way asks for
  // the folders passed, which makes the opener walk step by step.
  static FolderFlags flags_of(FolderPolicy policy, std::vector<FileIdentity>* on_the_way) {
    return {.policy = policy, .owner = kOwner, .on_the_way = on_the_way};
  }

  void expect_answer(FolderPolicy policy, const std::expected<Descriptor, int>& opened) const {
    const int error = GetParam().answers.of(policy);
    if (error == 0) {
      ASSERT_TRUE(opened) << opened.error();
      // Success is checked by identity: the handle must be the same file as the case's path
      // resolved here, and it must be open for reading only.
      EXPECT_EQ(identity_of_handle(opened->get()), identity_of(root / GetParam().relative));
      EXPECT_EQ(::fcntl(opened->get(), F_GETFL) & O_ACCMODE, O_RDONLY) << "open for reading";
    } else {
      ASSERT_FALSE(opened);
      EXPECT_EQ(opened.error(), error);
    }
  }

  test::TempFolder root;
  test::TempFolder outside;
  Descriptor handle;
};

TEST_P(OpenFolder, FromAnOpenFolder) {
  for (const FolderPolicy policy : kPolicies) {
    SCOPED_TRACE(policy_name(policy));
    // With on_the_way null, the opener may resolve the whole path in one call where the kernel
    // can.
    expect_answer(policy,
                  open_folder(handle.get(), GetParam().relative, flags_of(policy, nullptr)));
  }
}

TEST_P(OpenFolder, StepByStepWithTheFoldersOnTheWay) {
  for (const FolderPolicy policy : kPolicies) {
    SCOPED_TRACE(policy_name(policy));
    std::vector<FileIdentity> on_the_way;
    const auto opened =
        open_folder(handle.get(), GetParam().relative, flags_of(policy, &on_the_way));
    expect_answer(policy, opened);
    if (!opened) continue;
    // A successful walk records at least the start folder and the opened one.
    ASSERT_FALSE(on_the_way.empty());
    EXPECT_EQ(on_the_way.front(), identity_of(root.path())) << "the start folder first";
    EXPECT_EQ(on_the_way.back(), identity_of_handle(opened->get())) << "the opened one last";
  }
}

// From "/": root's folders down to the fixture, then the same answers; only
// `beneath` refuses any absolute path.
TEST_P(OpenFolder, ByItsAbsolutePath) {
  // For the Empty case this ends in a slash and names the fixture itself, which is why that case
  // is handled apart below.
  const std::string absolute = root.path().native() + "/" + GetParam().relative;
  for (const FolderPolicy policy : kPolicies) {
    SCOPED_TRACE(policy_name(policy));
    const auto opened = open_folder(kWorkingFolder, absolute, flags_of(policy, nullptr));
    // beneath gives ENOENT for any absolute path, whatever the case expects from the open folder.
    if (policy == FolderPolicy::beneath) {
      ASSERT_FALSE(opened);
      EXPECT_EQ(opened.error(), ENOENT);
    } else if (GetParam().relative.empty()) {
      ASSERT_TRUE(opened) << "the fixture itself";
    } else {
      expect_answer(policy, opened);
    }
  }
}

// Marks success in the table below. In that table, no_links refuses any link with ELOOP, and
// no_link_at_end refuses only a link in the last place. beneath also refuses dots, double slashes
// and the way above the start, but opens the empty path. owner_safe follows links of the caller
// and of kOwner. It answers ENOLINK for kThirdUser's link and EPERM for any kThirdUser folder
// passed, even one left again with a dot-dot. A looping link gives ELOOP and a file gives ENOTDIR
// under every policy.
constexpr int kOpened = 0;

// Answers: follow_links, no_links, no_link_at_end, beneath, owner_safe.
INSTANTIATE_TEST_SUITE_P(
    Table, OpenFolder,
    testing::Values(
        OpenerCase{"PlainFolders", "a/b/c", {kOpened, kOpened, kOpened, kOpened, kOpened}},
        OpenerCase{"DotDot", "a/b/../b/c", {kOpened, kOpened, kOpened, ENOENT, kOpened}},
        OpenerCase{"DoubleSlashes", "a//b///c", {kOpened, kOpened, kOpened, ENOENT, kOpened}},
        OpenerCase{"Dot", ".", {kOpened, kOpened, kOpened, ENOENT, kOpened}},
        OpenerCase{"Empty", "", {ENOENT, ENOENT, ENOENT, kOpened, ENOENT}},
        OpenerCase{"AboveTheStart", "..", {kOpened, kOpened, kOpened, ENOENT, kOpened}},
        OpenerCase{"LinkInTheMiddle", "link/b/c", {kOpened, ELOOP, kOpened, ELOOP, kOpened}},
        OpenerCase{"LinkAsLastComponent", "a/last-link", {kOpened, ELOOP, ELOOP, ELOOP, kOpened}},
        OpenerCase{"RelativeLink", "a/rel-link/c", {kOpened, ELOOP, kOpened, ELOOP, kOpened}},
        OpenerCase{"LinkToItself", "loop", {ELOOP, ELOOP, ELOOP, ELOOP, ELOOP}},
        OpenerCase{"OwnersFolders", "mine/inner", {kOpened, kOpened, kOpened, kOpened, kOpened}},
        OpenerCase{"RootsFolderInTheOwners",
                   "mine/root-folder",
                   {kOpened, kOpened, kOpened, kOpened, kOpened}},
        OpenerCase{"LinkOwnedByTheOwner", "mine/own-link", {kOpened, ELOOP, ELOOP, ELOOP, kOpened}},
        OpenerCase{"LinkOwnedByTheOwnerInTheMiddle",
                   "mine/own-link/c",
                   {kOpened, ELOOP, kOpened, ELOOP, kOpened}},
        OpenerCase{
            "LinkOwnedByAThirdUser", "mine/third-link", {kOpened, ELOOP, ELOOP, ELOOP, ENOLINK}},
        OpenerCase{"LinkOwnedByAThirdUserInTheMiddle",
                   "mine/third-link/c",
                   {kOpened, ELOOP, kOpened, ELOOP, ENOLINK}},
        OpenerCase{"OwnersLinkIntoAThirdUsersFolder",
                   "mine/to-third",
                   {kOpened, ELOOP, ELOOP, ELOOP, EPERM}},
        OpenerCase{
            "ThirdUsersFolderOnTheWay", "third/inner", {kOpened, kOpened, kOpened, kOpened, EPERM}},
        OpenerCase{"ThirdUsersFolderLast", "third", {kOpened, kOpened, kOpened, kOpened, EPERM}},
        OpenerCase{"ThroughAThirdUsersFolderAndBack",
                   "third/../a",
                   {kOpened, kOpened, kOpened, ENOENT, EPERM}},
        OpenerCase{"FileOnTheWay", "a/file.txt/c", {ENOTDIR, ENOTDIR, ENOTDIR, ENOTDIR, ENOTDIR}},
        OpenerCase{
            "FileAsLastComponent", "a/file.txt", {ENOTDIR, ENOTDIR, ENOTDIR, ENOTDIR, ENOTDIR}},
        OpenerCase{"Missing", "a/missing", {ENOENT, ENOENT, ENOENT, ENOENT, ENOENT}}),
    test::CaseName());

// Thirty names of 200 bytes: no single system call takes the whole path.
TEST(OpenFolderDeep, APathLongerThanOneCallTakesOpensUnderEveryPolicy) {
  const test::TempFolder root;
  const std::string name(200, 'd');
  std::string relative;
  std::expected<Descriptor, int> top = open_folder(kWorkingFolder, root.path().native());
  ASSERT_TRUE(top);
  // dup keeps top's descriptor open, because the loop closes each folder it steps out of.
  int folder = ::dup(top->get());
  // Made one level at a time: mkdir is given a single name each step too.
  for (int level = 0; level < 30; ++level) {
    ASSERT_EQ(::mkdirat(folder, name.c_str(), 0700), 0);
    const int inner = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(folder);
    folder = inner;
    // Thirty names of 200 bytes plus 29 slashes give 6029 bytes.
    relative += (relative.empty() ? "" : "/") + name;
  }
  const std::optional<FileIdentity> deepest = identity_of_handle(folder);
  ::close(folder);
  // Longer than the 4096 bytes that Linux takes as one path argument, so the opener has to split
  // the path across calls.
  ASSERT_GT(relative.size(), 4096u);

  for (const FolderPolicy policy : kPolicies) {
    SCOPED_TRACE(policy_name(policy));
    // Even owner_safe with kOwner opens these folders made by the caller, as it does the fixture's
    // folders in the table.
    const auto opened = open_folder(top->get(), relative, {.policy = policy, .owner = kOwner});
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(identity_of_handle(opened->get()), deepest);
  }
}

TEST(OpenFolderNoLinkAtEnd, FollowsLinksOnTheWayButNotInItsOwnPlace) {
  const test::TempFolder root;
  fs::create_directories(root / "real/inner");
  fs::create_directory_symlink(root / "real", root / "via");
  fs::create_directory_symlink(root / "real/inner", root / "real/inner-link");
  const FolderFlags flags{.policy = FolderPolicy::no_link_at_end};
  // The link via comes before the last name, so it is followed, and a trailing slash still leaves
  // inner as the last name.
  EXPECT_TRUE(open_folder(kWorkingFolder, (root / "via/inner").native(), flags));
  EXPECT_TRUE(open_folder(kWorkingFolder, (root / "via/inner/").native(), flags));
  // Here the last name is itself a link, which gives ELOOP.
  EXPECT_EQ(open_folder(kWorkingFolder, (root / "via/inner-link").native(), flags).error(), ELOOP);
  EXPECT_EQ(open_folder(kWorkingFolder, (root / "via/missing").native(), flags).error(), ENOENT);
  // The root path alone also opens under this policy.
  EXPECT_TRUE(open_folder(kWorkingFolder, "/", flags));
}

TEST(OpenFolderFollowingLinks, FollowsLinksOnTheWayButNotBeneath) {
  test::TempFolder root;
  std::filesystem::create_directories(root / "real" / "inner");
  std::filesystem::create_directory_symlink(root / "real", root / "link");
  // Called without flags, the opener follows a link on the way.
  EXPECT_TRUE(open_folder(kWorkingFolder, (root / "link" / "inner").native()));
  const auto base = open_folder(kWorkingFolder, root.path().native());
  ASSERT_TRUE(base);
  const FolderFlags beneath{.policy = FolderPolicy::beneath};
  EXPECT_TRUE(open_folder(base->get(), "real", beneath));
  // Under beneath, a link fails even though it points inside root, and a dot-dot fails because it
  // leaves the start folder.
  EXPECT_FALSE(open_folder(base->get(), "link", beneath));
  EXPECT_FALSE(open_folder(base->get(), "..", beneath));
  const auto missing = open_folder(kWorkingFolder, (root / "missing").native());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), ENOENT);
}

}  // namespace
}  // namespace talvo::platform
