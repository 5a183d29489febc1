/*
 * Tests `should_skip_file`, which decides whether a file path is left out of a scan, and
 * `walk_filter`, which decides whether the walk stays out of an entry. Most checks are tables of
 * named cases that `test::CaseName` turns into test names. The skipped folder names and extensions
 * are also written out here, and each is checked in mixed case as a whole name, not a prefix. Two
 * tests rely on outside state: the folder of the running executable, and the exclusions a
 * `test::ScopedExclusions` installs for its lifetime.
 */
#include <array>
#include <cctype>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "engine/scan_skips.h"
#include "kit/case_name.h"
#include "kit/exclusions.h"
#include "platform/proc/executable_path.h"

namespace talvo {
namespace {

// One row of the path table: `name` becomes the test's name, `path` goes to `should_skip_file`,
// and `skipped` is its expected answer.
struct SkipCase {
  std::string name;
  std::string path;
  bool skipped;
};

// gtest prints a parameter through this overload in failure messages, so a failing row shows its
// name instead of a dump of the struct's bytes.
void PrintTo(const SkipCase& c, std::ostream* os) {
  *os << c.name;
}

class ShouldSkipFile : public testing::TestWithParam<SkipCase> {};

TEST_P(ShouldSkipFile, AsTheNameAndEveryComponentSay) {
  EXPECT_EQ(should_skip_file(GetParam().path), GetParam().skipped);
}

// Worked rows: "archive.tar.d" is skipped because only the text after the last dot, "d", is the
// extension; ".pdb" has no extension because its only dot comes first; "builder" is not skipped
// because a folder name must match whole; a relative path is still judged by its first component,
// "obj".
INSTANTIATE_TEST_SUITE_P(
    Paths, ShouldSkipFile,
    testing::Values(SkipCase{"PlainFile", "/data/docs/report.txt", false},
                    SkipCase{"SkippedExtensionAnyCase", "/data/app.PDB", true},
                    SkipCase{"EveryListedExtension", "/data/a.rmeta", true},
                    SkipCase{"LastDotCounts", "/data/archive.tar.d", true},
                    SkipCase{"OnlyDotFirstIsNoExtension", "/data/.pdb", false},
                    SkipCase{"DotAtTheEnd", "/data/a.", false},
                    SkipCase{"LongerExtension", "/data/a.pdbx", false},
                    SkipCase{"InvalidExtension", "/data/a.\xff", false},
                    SkipCase{"SkippedAncestor", "/data/Build/docs/a.txt", true},
                    SkipCase{"SkippedAncestorFarUp", "/TARGET/x/y/z/a.txt", true},
                    SkipCase{"FileNamedLikeAFolder", "/data/node_modules", true},
                    SkipCase{"RecycleBin", "/mnt/$Recycle.Bin/a.txt", true},
                    SkipCase{"DotFolder", "/home/u/.GIT/config", true},
                    SkipCase{"NameThatOnlyBeginsLikeOne", "/data/builder/a.txt", false},
                    SkipCase{"InvalidComponentPassedOver", "/data/b\xffuild/a.txt", false},
                    SkipCase{"NonAsciiName", "/data/Çà/a.txt", false},
                    SkipCase{"RelativePath", "obj/a.txt", true}),
    test::CaseName());

// The names the pages tell the user are the ones left out, in any case.
TEST(SkippedFolderNames, AreEachLeftOutWhateverTheirCase) {
  // The test must fail on an empty list rather than pass because the loop never ran.
  const std::vector<std::string> names = skipped_folder_names();
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    std::string upper = name;
    std::string lower = name;
    // The cast to unsigned char keeps bytes above 127 from reaching `toupper` and `tolower` as
    // negative values, which they do not accept.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(name, lower) << "listed in lower case";
    // Each name is checked under a plain folder, once as listed and once in upper case.
    EXPECT_TRUE(should_skip_file("/home/u/" + name + "/a.txt")) << name;
    EXPECT_TRUE(should_skip_file("/home/u/" + upper + "/a.txt")) << upper;
  }
}

TEST(ShouldSkipFileInProgramFolder, LeavesOutFilesBesideTheExecutable) {
  const auto executable = platform::executable_path();
  ASSERT_TRUE(executable);
  // Anything at or below the executable's folder is expected to be skipped.
  const std::string folder = executable->parent_path().native();
  EXPECT_TRUE(should_skip_file(folder + "/notes.txt"));
  EXPECT_TRUE(should_skip_file(folder + "/deeper/notes.txt"));
  // A sibling whose name only begins like the folder is not inside it; it is
  // still left out when a folder above bears a skipped name.
  const bool under_skipped_name =
      should_skip_file(executable->parent_path().parent_path().native() + "/notes.txt");
  // `folder + "2"` is a sibling folder, not a subfolder, so it is skipped only when a file
  // straight in the parent is skipped too, for example when the parent itself bears a skipped
  // name.
  EXPECT_EQ(should_skip_file(folder + "2/notes.txt"), under_skipped_name);
}

// One row of the walk table: the entry's full path, its last component, its kind, and whether the
// walk should leave it out.
struct FilterCase {
  std::string name;
  std::string path;
  std::string entry_name;
  platform::EntryKind kind;
  bool left_out;
};

void PrintTo(const FilterCase& c, std::ostream* os) {
  *os << c.name;
}

class WalkFilter : public testing::TestWithParam<FilterCase> {};

TEST_P(WalkFilter, LeavesOutSkippedFoldersOnly) {
  const FilterCase& c = GetParam();
  // The three trailing fields are the same for every row, so only path, name and kind vary between
  // cases.
  const platform::WalkEntry entry{c.path, c.entry_name, c.kind, 1, -1, {}};
  EXPECT_EQ(walk_filter(entry), c.left_out);
}

using platform::EntryKind;

// Only a folder whose whole name matches a listed name, in any case, is left out: a link or a file
// called "build" and a folder called "builds" are all walked.
INSTANTIATE_TEST_SUITE_P(
    Entries, WalkFilter,
    testing::Values(FilterCase{"NodeModulesAnyCase", "/d/Node_Modules", "Node_Modules",
                               EntryKind::folder, true},
                    FilterCase{"BuildInCapitals", "/d/BUILD", "BUILD", EntryKind::folder, true},
                    FilterCase{"PycacheFolder", "/d/__pycache__", "__pycache__", EntryKind::folder,
                               true},
                    FilterCase{"OtherFolder", "/d/builds", "builds", EntryKind::folder, false},
                    FilterCase{"LinkNamedBuild", "/d/build", "build", EntryKind::link, false},
                    FilterCase{"FileNamedBuild", "/d/build", "build", EntryKind::file, false},
                    FilterCase{"InvalidName", "/d/\xff", "\xff", EntryKind::folder, false},
                    FilterCase{"Root", "/", "/", EntryKind::folder, false}),
    test::CaseName());

// The lists as the scan must know them, written out here rather than read
// from the code, so that a name dropped or misspelt there fails a case.
constexpr std::array<std::string_view, 18> kSkippedFolderNames = {
    ".git", ".svn",  ".hg",    ".vs",          ".idea",       ".venv",
    "venv", ".next", ".nuxt",  ".cargo",       ".rustup",     ".gradle",
    "obj",  "build", "target", "node_modules", "__pycache__", "$recycle.bin"};
// Extensions are listed without their dot and compared with the text after a path's last dot.
constexpr std::array<std::string_view, 13> kSkippedExtensions = {
    "d", "o", "pdb", "obj", "ilk", "exp", "yar", "yara", "rlib", "rmeta", "rcgu", "iobj", "ipdb"};

// "node_modules" -> "NoDe_MoDuLeS": the comparison must not depend on case.
std::string mixed_case(std::string_view name) {
  // Every even index is upper-cased and odd ones are left alone: "$recycle.bin" becomes
  // "$rEcYcLe.bIn", and a one-letter extension such as "d" becomes "D".
  std::string mixed(name);
  for (std::size_t i = 0; i < mixed.size(); i += 2) {
    mixed[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(mixed[i])));
  }
  return mixed;
}

// gtest accepts only letters, digits and underscores in parameter names, so every other character
// becomes '_': ".git" gives "_git" and "$recycle.bin" gives "_recycle_bin".
std::string listed_case_name(const testing::TestParamInfo<std::string_view>& info) {
  std::string name(info.param);
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

class EverySkippedFolderName : public testing::TestWithParam<std::string_view> {};

// A listed name in mixed case must both stop the walk and skip a file below it, while the same
// name with an "x" appended must do neither.
TEST_P(EverySkippedFolderName, IsNotEnteredAndLeavesItsFilesOutInAnyCase) {
  const std::string name = mixed_case(GetParam());
  const std::string folder = "/data/" + name;
  EXPECT_TRUE(walk_filter({folder, name, EntryKind::folder, 1, -1, {}}));
  EXPECT_TRUE(should_skip_file(folder + "/a.txt"));
  // The whole name counts, not a part of it.
  EXPECT_FALSE(walk_filter({folder + "x", name + "x", EntryKind::folder, 1, -1, {}}));
  EXPECT_FALSE(should_skip_file(folder + "x/a.txt"));
}

INSTANTIATE_TEST_SUITE_P(Listed, EverySkippedFolderName, testing::ValuesIn(kSkippedFolderNames),
                         listed_case_name);

class EverySkippedExtension : public testing::TestWithParam<std::string_view> {};

// "a.PdB" must be skipped and "a.PdBx" must not, so the extension has to match in full.
TEST_P(EverySkippedExtension, LeavesTheFileOutInAnyCase) {
  const std::string extension = mixed_case(GetParam());
  EXPECT_TRUE(should_skip_file("/data/a." + extension));
  EXPECT_FALSE(should_skip_file("/data/a." + extension + "x"));
}

INSTANTIATE_TEST_SUITE_P(Listed, EverySkippedExtension, testing::ValuesIn(kSkippedExtensions),
                         listed_case_name);

// The exclusions last as long as `exclusions`. A folder exclusion matches its path in any case,
// both as a walk entry and as an ancestor of a file. A file entry on the same path is not filtered
// by the walk, and "privateer" does not match "private".
TEST(SkipsWithExclusions, ExcludedFoldersAndFilesAreLeftOut) {
  const test::ScopedExclusions exclusions({"/data/Private", "/data/secret.txt"});
  EXPECT_TRUE(walk_filter({"/data/private", "private", EntryKind::folder, 1, -1, {}}));
  EXPECT_FALSE(walk_filter({"/data/private", "private", EntryKind::file, 1, -1, {}}));
  EXPECT_FALSE(walk_filter({"/data/privateer", "privateer", EntryKind::folder, 1, -1, {}}));
  EXPECT_TRUE(should_skip_file("/data/PRIVATE/a.txt"));
  EXPECT_TRUE(should_skip_file("/data/secret.txt"));
  EXPECT_FALSE(should_skip_file("/data/public.txt"));
}

}  // namespace
}  // namespace talvo
