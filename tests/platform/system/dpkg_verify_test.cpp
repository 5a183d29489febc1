// dpkg --verify: its report read from lines captured on a Debian 12 machine,
// then the real check of one installed package.
#include "platform/system/dpkg_verify.h"

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "kit/environment.h"
#include "kit/temp_folder.h"
#include "kit/test_user.h"
#include "platform/proc/administrator.h"
#include "platform/run/process_runner.h"

namespace talvo::platform {
namespace {

namespace fs = std::filesystem;

// Captured byte for byte, the two blanks before a path that is no conffile
// included; the last two lines come from a run as another user.
constexpr std::string_view kReport =
    "missing   c /etc/debuginfod/elfutils.urls\n"
    "missing     /usr/lib/node_modules/npm/.npmrc\n"
    "??5??????   /usr/lib/node_modules/npm/bin/npm.ps1\n"
    "??5?????? c /etc/default/cacerts\n"
    "????????? c /etc/default/cacerts\n"
    "?????????   /usr/share/polkit-1/rules.d/x.rules";

// Each line is sorted by its form. A missing line counts in missing and adds its path to
// differing, a 5 in the flags adds the path to differing, and nine question marks add it to
// unreadable. The two cacerts lines show that one path can land in both differing and unreadable.
// packages is 0 for a report that is only parsed.
TEST(DpkgReport, SortsChangedMissingAndUnreadableFiles) {
  EXPECT_EQ(parse_verify_output(kReport),
            (PackageCheck{
                .packages = 0,
                .differing = {"/etc/debuginfod/elfutils.urls", "/usr/lib/node_modules/npm/.npmrc",
                              "/usr/lib/node_modules/npm/bin/npm.ps1", "/etc/default/cacerts"},
                .missing = 2,
                .unreadable = {"/etc/default/cacerts", "/usr/share/polkit-1/rules.d/x.rules"}}));
}

// Each line beside what dpkg meant by it: the path it checked, and whether
// it could look at it.
TEST(DpkgReport, KeepsTheWholeNameOfAMissingFileThatEndsInParentheses) {
  // A parenthesised text after a blank is read as dpkg's reason only when it is an error text such
  // as Permission denied or Input/output error. The path then goes to unreadable, without the
  // reason, and is not counted as missing. '(copie)', or an error text with no blank before it,
  // stays part of the name.
  const struct {
    std::string_view line;
    PackageCheck check;
  } cases[] = {
      {"missing     /s/notes (copie)\n", {.differing = {"/s/notes (copie)"}, .missing = 1}},
      {"missing     /s/a (1) (Permission denied)\n", {.unreadable = {"/s/a (1)"}}},
      {"missing     /s/a (Input/output error)\n", {.unreadable = {"/s/a"}}},
      {"missing     /s/(Permission denied)\n",
       {.differing = {"/s/(Permission denied)"}, .missing = 1}},
  };
  // Streaming the line makes a failing case show which input it was.
  for (const auto& c : cases) EXPECT_EQ(parse_verify_output(c.line), c.check) << c.line;
}

// Expected sizes only: each case checks how many paths land in each list, not which paths.
struct LineCase {
  std::string name;
  std::string line;
  std::size_t differing;
  std::size_t unreadable;
};

class DpkgLines : public testing::TestWithParam<LineCase> {};

TEST_P(DpkgLines, AreReadOnlyInTheirOwnForm) {
  const PackageCheck check = parse_verify_output(GetParam().line);
  EXPECT_EQ(check.differing.size(), GetParam().differing);
  EXPECT_EQ(check.unreadable.size(), GetParam().unreadable);
}

// These inputs give nothing in either list: a dpkg warning, a relative path, a line cut short, a
// missing line with one blank instead of the aligned columns, and an empty input. A row of dots
// means every check passed. A reason is honoured only on a missing line; on a checksum line the
// path still counts as differing. A CR, blanks in the name and a raw high byte each still give one
// differing path.
INSTANTIATE_TEST_SUITE_P(
    Lines, DpkgLines,
    testing::Values(
        LineCase{"Crlf", "??5??????   /a\r\n", 1, 0},
        LineCase{"NameWithBlanks", "??5??????   /a b/c d\n", 1, 0},
        LineCase{"NotABytePath", "??5??????   /d\xff\n", 1, 0},
        LineCase{"WarningLine", "dpkg: warning: something\n", 0, 0},
        LineCase{"RelativePath", "??5??????   a\n", 0, 0}, LineCase{"Truncated", "??5???", 0, 0},
        LineCase{"NothingFlagged", ".........   /a\n", 0, 0},
        LineCase{"MissingWithItsReason", "missing     /s/a (Permission denied)\n", 0, 1},
        LineCase{"MissingWithParenthesesInItsName", "missing     /s/a(1)\n", 1, 0},
        LineCase{"MissingWithANameLikeAReason", "missing     /s/a (copie)\n", 1, 0},
        LineCase{"MissingConffileWithItsReason", "missing   c /etc/a (Not a directory)\n", 0, 1},
        LineCase{"ReasonWithoutMissing", "??5??????   /s/a (Permission denied)\n", 1, 0},
        LineCase{"MissingMisaligned", "missing /s/a\n", 0, 0}, LineCase{"Empty", "", 0, 0}),
    test::CaseName());

// The real check needs dpkg's database, and root to read every file.
void skip_without_dpkg(bool needs_root) {
  // /var/lib/dpkg/status stands for dpkg's database: without it there is nothing to verify.
  if (!std::filesystem::exists("/var/lib/dpkg/status")) {
    GTEST_SKIP() << "this machine has no dpkg database";
  }
  // GTEST_SKIP only returns from this helper, so every caller checks IsSkipped() itself before
  // going on.
  if (needs_root && !is_admin()) GTEST_SKIP() << "only root reads every installed file";
}

// A package of the test's own, installed in a root of its own and then
// changed: one file edited, one deleted, one in a folder only root may
// enter, one only root may read. dpkg checks it as another user, and the
// program's reading of each of its lines is held against what the file
// really is.
class DpkgFixture : public testing::Test {
 protected:
  void SetUp() override {
    // dpkg installs the package and checks it as another user: root only.
    skip_without_dpkg(true);
    // Stops here because the skip inside skip_without_dpkg did not end SetUp.
    if (IsSkipped()) return;
    // The temp folder is opened to group and others for reading and entering, so the test user
    // that runs dpkg later can reach the installed tree inside it.
    fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read |
                                       fs::perms::others_exec);
    const fs::path package = folder / "package";
    // Minimal control fields for dpkg-deb to build a package named talvo-fixture, the name the
    // verify run asks for.
    folder.write("package/DEBIAN/control",
                 "Package: talvo-fixture\nVersion: 1.0\nArchitecture: all\n"
                 "Maintainer: TALVO <talvo@example.org>\nDescription: fixture\n");
    // Each file holds its own name and a newline, which is what dpkg records checksums of; 'gone
    // (copie)' has a name that ends like a reason.
    for (const std::string_view file :
         {"changed", "gone", "gone (copie)", "secret/hidden", "closed"}) {
      folder.write("package/opt/fixture/" + std::string(file), std::string(file) + "\n");
    }
    // An empty dpkg database under the private root, with the admin folders dpkg uses there, so
    // the install below goes into this tree through --root.
    for (const std::string_view admin : {"info", "updates", "triggers"}) {
      fs::create_directories(root() / "var/lib/dpkg" / admin);
    }
    folder.write("root/var/lib/dpkg/status", "");
    // --root-owner-group makes the packaged files root's, so after install the permission changes
    // below bind the test user.
    ASSERT_TRUE(succeeds("dpkg-deb", {"--root-owner-group", "-b", package.native(),
                                      (folder / "fixture.deb").native()}));
    // --force-bad-path lets dpkg go on even when its check of PATH for the programs it needs
    // fails.
    ASSERT_TRUE(succeeds("dpkg", {"--root=" + root().native(), "--force-bad-path", "-i",
                                  (folder / "fixture.deb").native()}));
    // New content, so the checksum no longer matches and dpkg flags the file with a 5.
    folder.write("root/opt/fixture/changed", "changé\n");
    // Both deleted files give plain missing lines; they are the two that the missing count
    // expects.
    fs::remove(root() / "opt/fixture/gone");
    fs::remove(root() / "opt/fixture/gone (copie)");
    // The folder becomes root-only, so the test user cannot look inside: dpkg reports
    // secret/hidden as missing with a reason though the file is there.
    fs::permissions(root() / "opt/fixture/secret", fs::perms::owner_all);
    // Read and write for root only: the other user can see the file in its folder but cannot read
    // it, so dpkg prints question marks for it.
    fs::permissions(root() / "opt/fixture/closed", fs::perms::owner_read | fs::perms::owner_write);
  }

  fs::path root() const { return folder / "root"; }

  // EXPECT_TRUE records the output on failure without leaving SetUp, and the returned bool lets
  // the caller ASSERT on it.
  bool succeeds(const std::string& program, const std::vector<std::string>& arguments) {
    const auto ran = run_process(program, arguments, std::chrono::seconds(120));
    EXPECT_TRUE(ran && ran->exit_code == 0)
        << program << ": " << (ran ? ran->standard_output + ran->standard_error : ran.error());
    return ran && ran->exit_code == 0;
  }

  // Declared before the two environment members, so it is built first and its path is ready when
  // they are initialised.
  test::TempFolder folder;
  // HOME and TMPDIR point into the temp folder for the fixture's life, so the programs it runs
  // keep their files there.
  test::ScopedEnvironment home{"HOME", folder.path().native()};
  test::ScopedEnvironment temp{"TMPDIR", folder.path().native()};
};

struct KindCase {
  std::string name;
  std::string file;
  std::string reading;  // differing (changed or missing) or unreadable
  bool exists;          // what the file really is
};

// Names the case by its name alone in gtest output, instead of a dump of every field.
void PrintTo(const KindCase& c, std::ostream* out) {
  *out << c.name;
}

class DpkgLineKinds : public DpkgFixture, public testing::WithParamInterface<KindCase> {};

TEST_P(DpkgLineKinds, ReadAsTheFileReallyIs) {
  const std::string user = std::to_string(test::test_user());
  // setpriv runs dpkg under the test user's uid and gid with no supplementary groups, so the
  // root-only files stay closed to it; LC_ALL=C keeps dpkg's reasons in English, the text the
  // parser recognises.
  const auto ran =
      run_process("setpriv",
                  {"--reuid=" + user, "--regid=" + user, "--clear-groups", "env", "LC_ALL=C",
                   "dpkg", "--root=" + root().native(), "--verify", "talvo-fixture"},
                  std::chrono::seconds(120));
  ASSERT_TRUE(ran) << ran.error();
  // Only standard output is parsed, where dpkg prints its report lines.
  const PackageCheck check = parse_verify_output(ran->standard_output);
  const std::string path = "/opt/fixture/" + GetParam().file;
  const auto holds = [&](const std::vector<std::string>& paths) {
    return std::ranges::find(paths, path) != paths.end();
  };
  // unreadable is tried first because one path can sit in both lists, as cacerts does in kReport.
  const std::string reading = holds(check.unreadable)  ? "unreadable"
                              : holds(check.differing) ? "differing"
                                                       : "none";
  EXPECT_EQ(reading, GetParam().reading) << ran->standard_output;
  // Checked by the test process itself, running as root, so a root-only file still counts as
  // existing.
  EXPECT_EQ(fs::exists(root() / path.substr(1)), GetParam().exists);
  // The 2 is gone and gone (copie); secret/hidden comes with a reason and is not counted.
  EXPECT_EQ(check.missing, 2u) << "only the deleted files are missing: " << ran->standard_output;
}

// In MissingWithItsReason, dpkg calls secret/hidden missing, yet the file exists and is read as
// unreadable.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DpkgLineKinds,
    testing::Values(KindCase{"Changed", "changed", "differing", true},
                    KindCase{"Missing", "gone", "differing", false},
                    KindCase{"MissingWithANameLikeAReason", "gone (copie)", "differing", false},
                    KindCase{"MissingWithItsReason", "secret/hidden", "unreadable", true},
                    KindCase{"Unreadable", "closed", "unreadable", true}),
    test::CaseName());

TEST(DpkgOnThisMachine, ChecksOneInstalledPackage) {
  skip_without_dpkg(true);
  if (testing::Test::IsSkipped()) return;
  // One named package; as root dpkg can read every file, so nothing should be unreadable.
  const auto check = verify_installed_packages(std::chrono::seconds(120), {"base-files"});
  ASSERT_TRUE(check) << check.error();
  EXPECT_EQ(check->packages, 1u);
  EXPECT_TRUE(check->unreadable.empty()) << "root reads every file";
}

TEST(DpkgOnThisMachine, AnUnknownPackageIsAFailure) {
  // No root needed: dpkg fails on an unknown package for any user.
  skip_without_dpkg(false);
  if (testing::Test::IsSkipped()) return;
  const auto check =
      verify_installed_packages(std::chrono::seconds(120), {"talvo-no-such-package"});
  ASSERT_FALSE(check);
  // The failure text starts with the program name and a French-spaced colon.
  EXPECT_TRUE(check.error().starts_with("dpkg : ")) << check.error();
}

}  // namespace
}  // namespace talvo::platform
