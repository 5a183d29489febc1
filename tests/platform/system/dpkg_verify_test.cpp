// dpkg --verify: its report read from lines captured on a Debian 12 machine,
// then the real check of one installed package.
#include "platform/system/dpkg_verify.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "platform/proc/administrator.h"

namespace talvo::platform {
namespace {

// Captured byte for byte, the two blanks before a path that is no conffile
// included; the last two lines come from a run as another user.
constexpr std::string_view kReport =
    "missing   c /etc/debuginfod/elfutils.urls\n"
    "missing     /usr/lib/node_modules/npm/.npmrc\n"
    "??5??????   /usr/lib/node_modules/npm/bin/npm.ps1\n"
    "??5?????? c /etc/default/cacerts\n"
    "????????? c /etc/default/cacerts\n"
    "?????????   /usr/share/polkit-1/rules.d/x.rules";

TEST(DpkgReport, SortsChangedMissingAndUnreadableFiles) {
  EXPECT_EQ(parse_verify_output(kReport),
            (PackageCheck{
                .packages = 0,
                .differing = {"/etc/debuginfod/elfutils.urls", "/usr/lib/node_modules/npm/.npmrc",
                              "/usr/lib/node_modules/npm/bin/npm.ps1", "/etc/default/cacerts"},
                .missing = 2,
                .unreadable = {"/etc/default/cacerts", "/usr/share/polkit-1/rules.d/x.rules"}}));
}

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

INSTANTIATE_TEST_SUITE_P(Lines, DpkgLines,
                         testing::Values(LineCase{"Crlf", "??5??????   /a\r\n", 1, 0},
                                         LineCase{"NameWithBlanks", "??5??????   /a b/c d\n", 1, 0},
                                         LineCase{"NotABytePath", "??5??????   /d\xff\n", 1, 0},
                                         LineCase{"WarningLine", "dpkg: warning: something\n", 0,
                                                  0},
                                         LineCase{"RelativePath", "??5??????   a\n", 0, 0},
                                         LineCase{"Truncated", "??5???", 0, 0},
                                         LineCase{"NothingFlagged", ".........   /a\n", 0, 0},
                                         LineCase{"Empty", "", 0, 0}),
                         test::CaseName());

// The real check needs dpkg's database, and root to read every file.
void skip_without_dpkg(bool needs_root) {
  if (!std::filesystem::exists("/var/lib/dpkg/status")) {
    GTEST_SKIP() << "this machine has no dpkg database";
  }
  if (needs_root && !is_admin()) GTEST_SKIP() << "only root reads every installed file";
}

TEST(DpkgOnThisMachine, ChecksOneInstalledPackage) {
  skip_without_dpkg(true);
  if (testing::Test::IsSkipped()) return;
  const auto check = verify_installed_packages(std::chrono::seconds(120), {"base-files"});
  ASSERT_TRUE(check) << check.error();
  EXPECT_EQ(check->packages, 1u);
  EXPECT_TRUE(check->unreadable.empty()) << "root reads every file";
}

TEST(DpkgOnThisMachine, AnUnknownPackageIsAFailure) {
  skip_without_dpkg(false);
  if (testing::Test::IsSkipped()) return;
  const auto check =
      verify_installed_packages(std::chrono::seconds(120), {"talvo-no-such-package"});
  ASSERT_FALSE(check);
  EXPECT_TRUE(check.error().starts_with("dpkg : ")) << check.error();
}

}  // namespace
}  // namespace talvo::platform
