/*
 * Tests the per-user folder lookups under controlled environment variables and a fixture password
 * database, plus create_private_folder on real folders. ScopedEnvironment sets or unsets one
 * variable for its scope. ScopedStandIn puts FixturePasswords in place of the database, so lookups
 * that fall back past HOME read the fixture's entry instead of the host's.
 */
#include "platform/xdg/folders.h"

#include <unistd.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "kit/environment.h"
#include "kit/temp_folder.h"
#include "kit/test_user.h"
#include "platform/base/stand_in.h"
#include "platform/xdg/password_database.h"

namespace talvo::platform {
namespace {

using test::ScopedEnvironment;

// The password database of a fixture: this process's user's entry gives
// `home`; none when it has no entry.
class FixturePasswords final : public PasswordDatabase {
 public:
  explicit FixturePasswords(std::optional<std::string> home) : home_(std::move(home)) {}
  // Only the process's real user id has an entry; any other uid gets none, and so does every uid
  // when home_ is nullopt.
  std::optional<std::string> home_field(std::uint32_t uid) override {
    if (uid != ::getuid()) return std::nullopt;
    return home_;
  }

 private:
  std::optional<std::string> home_;
};

constexpr std::string_view kAccountHome = "/home/compte";

struct RootCase {
  const char* name;
  std::optional<std::string> local_app_data;
  std::optional<std::string> xdg_data_home;
  std::optional<std::string> home;
  std::optional<std::string> account_home;  // the database's entry, none without one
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
  const ScopedStandIn<PasswordDatabase> passwords(
      std::make_shared<FixturePasswords>(c.account_home));
  const auto root = local_app_data();
  EXPECT_EQ(root ? std::optional(root->string()) : std::nullopt, c.expected);
}

// The table traces the order. LOCALAPPDATA is used as given, even relative, unless it is empty or
// rejected as invalid. Next comes XDG_DATA_HOME, only when absolute and non-empty. Then
// .local/share under HOME, or under the account's home when HOME is unset or empty. With no
// account entry, or an empty home in it, there is no root.
INSTANTIATE_TEST_SUITE_P(
    Table, LocalAppData,
    testing::Values(RootCase{"local_first", "/data/local", "/data/xdg", "/home/u",
                             std::string(kAccountHome), "/data/local"},
                    RootCase{"relative_local_kept", "rel", std::nullopt, "/home/u",
                             std::string(kAccountHome), "rel"},
                    RootCase{"xdg_next", std::nullopt, "/data/xdg", "/home/u",
                             std::string(kAccountHome), "/data/xdg"},
                    RootCase{"invalid_local_skipped", "/bad\xFF", "/data/xdg", "/home/u",
                             std::string(kAccountHome), "/data/xdg"},
                    RootCase{"relative_xdg_ignored", std::nullopt, "xdg", "/home/u",
                             std::string(kAccountHome), "/home/u/.local/share"},
                    RootCase{"empty_values_ignored", "", "", "/home/u", std::string(kAccountHome),
                             "/home/u/.local/share"},
                    // Without HOME, the password database names the home folder.
                    RootCase{"no_home_the_accounts", std::nullopt, std::nullopt, std::nullopt,
                             std::string(kAccountHome), "/home/compte/.local/share"},
                    RootCase{"empty_home_the_accounts", std::nullopt, std::nullopt, "",
                             std::string(kAccountHome), "/home/compte/.local/share"},
                    RootCase{"no_home_no_account", std::nullopt, std::nullopt, std::nullopt,
                             std::nullopt, std::nullopt},
                    RootCase{"no_home_an_account_without_one", std::nullopt, std::nullopt,
                             std::nullopt, "", std::nullopt}),
    test::CaseName());

// HOME first, then the database's entry; the cache folder follows the home.
TEST(HomeFolder, IsHomeElseTheAccountsHome) {
  const ScopedStandIn<PasswordDatabase> passwords(
      std::make_shared<FixturePasswords>(std::string(kAccountHome)));
  // XDG_CACHE_HOME is unset, so cache_home has to derive from the home folder: /home/compte plus
  // .cache.
  ScopedEnvironment cache("XDG_CACHE_HOME", std::nullopt);
  {
    ScopedEnvironment home("HOME", "/home/u");
    EXPECT_EQ(home_folder(), "/home/u");
    // account_home_folder reads the database even while HOME is set, so it ignores HOME.
    EXPECT_EQ(account_home_folder(), kAccountHome);
  }
  ScopedEnvironment no_home("HOME", std::nullopt);
  EXPECT_EQ(home_folder(), kAccountHome);
  EXPECT_EQ(cache_home(), "/home/compte/.cache");
}

// The host's own database, as this machine's C library reads it.
TEST(HostPasswordDatabase, NamesRootsHome) {
  // Uses the real host database: uid 0 is expected to have /root as its home, and the test user's
  // id is expected to have no entry.
  EXPECT_EQ(PasswordDatabase::host()->home_field(0), "/root");
  EXPECT_EQ(PasswordDatabase::host()->home_field(test::test_user()), std::nullopt)
      << "no account has a test's own user id";
}

// Each variable that is unset falls through to the next one, and with all three unset the result
// is /tmp.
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
  // Missing parents are created as well, and the new folder gets owner-only permissions.
  ASSERT_TRUE(create_private_folder(folder));
  EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms::owner_all);
  // An existing folder counts as success, and its mode is left alone, so the group_read bit set
  // below survives another call.
  EXPECT_TRUE(create_private_folder(folder));
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all |
                                           std::filesystem::perms::group_read |
                                           std::filesystem::perms::group_exec);
  ASSERT_TRUE(create_private_folder(folder));
  EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::group_read,
            std::filesystem::perms::group_read);
  // A path below a regular file cannot be created, so the call fails.
  EXPECT_FALSE(create_private_folder(root.write("file", "") / "below"));
}

}  // namespace
}  // namespace talvo::platform
