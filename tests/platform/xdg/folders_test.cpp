#include "platform/xdg/folders.h"

#include <gtest/gtest.h>

#include "kit/case_name.h"

#include "kit/environment.h"
#include "kit/temp_folder.h"

namespace talvo::platform {
namespace {

using test::ScopedEnvironment;

struct RootCase {
  const char* name;
  std::optional<std::string> local_app_data;
  std::optional<std::string> xdg_data_home;
  std::optional<std::string> home;
  std::optional<std::string> expected;
};

void PrintTo(const RootCase& c, std::ostream* out) {
  *out << c.name;
}

class LocalAppData : public testing::TestWithParam<RootCase> {};

TEST_P(LocalAppData, FollowsTheHostMapping) {
  const RootCase& c = GetParam();
  ScopedEnvironment local("LOCALAPPDATA", c.local_app_data);
  ScopedEnvironment xdg("XDG_DATA_HOME", c.xdg_data_home);
  ScopedEnvironment home("HOME", c.home);
  const auto root = local_app_data();
  if (c.expected) {
    ASSERT_TRUE(root.has_value());
    EXPECT_EQ(root->string(), *c.expected);
  } else {
    // Without HOME the password database may still name a home folder.
    EXPECT_TRUE(!root || root->string().ends_with("/.local/share"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, LocalAppData,
    testing::Values(
        RootCase{"local_first", "/data/local", "/data/xdg", "/home/u", "/data/local"},
        RootCase{"relative_local_kept", "rel", std::nullopt, "/home/u", "rel"},
        RootCase{"xdg_next", std::nullopt, "/data/xdg", "/home/u", "/data/xdg"},
        RootCase{"invalid_local_skipped", "/bad\xFF", "/data/xdg", "/home/u", "/data/xdg"},
        RootCase{"relative_xdg_ignored", std::nullopt, "xdg", "/home/u", "/home/u/.local/share"},
        RootCase{"empty_values_ignored", "", "", "/home/u", "/home/u/.local/share"},
        RootCase{"no_home", std::nullopt, std::nullopt, std::nullopt, std::nullopt}),
    test::CaseName());

TEST(TempFolder, PrefersTempThenTmpThenTmpdir) {
  ScopedEnvironment temp("TEMP", "/t1");
  ScopedEnvironment tmp("TMP", "/t2");
  ScopedEnvironment tmpdir("TMPDIR", "/t3");
  EXPECT_EQ(temp_folder(), "/t1");
  {
    ScopedEnvironment no_temp("TEMP", std::nullopt);
    EXPECT_EQ(temp_folder(), "/t2");
    ScopedEnvironment no_tmp("TMP", std::nullopt);
    EXPECT_EQ(temp_folder(), "/t3");
    ScopedEnvironment no_tmpdir("TMPDIR", std::nullopt);
    EXPECT_EQ(temp_folder(), "/tmp");
  }
}

TEST(CreatePrivateFolder, CreatesTheFolderClosedAndLeavesAnExistingOne) {
  test::TempFolder root;
  const std::filesystem::path folder = root / "parent" / "TALVO";
  ASSERT_TRUE(create_private_folder(folder));
  EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms::owner_all);
  EXPECT_TRUE(create_private_folder(folder));
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all |
                                           std::filesystem::perms::group_read |
                                           std::filesystem::perms::group_exec);
  ASSERT_TRUE(create_private_folder(folder));
  EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::group_read,
            std::filesystem::perms::group_read);
  EXPECT_FALSE(create_private_folder(root.write("file", "") / "below"));
}

}  // namespace
}  // namespace talvo::platform
