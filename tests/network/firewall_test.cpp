#include "network/firewall.h"

#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "kit/environment.h"
#include "kit/standin.h"
#include "kit/temp_folder.h"
#include "store/history.h"

namespace talvo {
namespace {

using Calls = std::vector<std::vector<std::string>>;

const std::string kProfilesScript =
    R"ps(Get-NetFirewallProfile | ForEach-Object { "$($_.Name)=$($_.Enabled)" })ps";

std::vector<std::string> powershell_call(const std::string& script) {
  return {"-NoProfile", "-NonInteractive", "-Command", script};
}

struct ProfileCase {
  std::string name;
  std::string output;
  FirewallStatus status;
};

void PrintTo(const ProfileCase& c, std::ostream* out) {
  *out << c.name;
}

FirewallStatus status(bool domain, bool private_profile, bool public_profile) {
  return {domain, private_profile, public_profile, domain && private_profile && public_profile};
}

class ProfileOutput : public testing::TestWithParam<ProfileCase> {};

TEST_P(ProfileOutput, GivesEachProfilesState) {
  const std::string& output = GetParam().output;
  const FirewallStatus& expected = GetParam().status;
  EXPECT_EQ(firewall_profile_on(output, "Domain"), expected.domain);
  EXPECT_EQ(firewall_profile_on(output, "Private"), expected.private_profile);
  EXPECT_EQ(firewall_profile_on(output, "Public"), expected.public_profile);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, ProfileOutput,
    testing::Values(ProfileCase{"two_on", "Domain=True\r\nPrivate=True\r\nPublic=False\r\n",
                                status(true, true, false)},
                    ProfileCase{"capitals", "DOMAIN=TRUE\nPRIVATE=TRUE\nPUBLIC=FALSE\n",
                                status(true, true, false)},
                    ProfileCase{"small_letters", "domain=true\nprivate=true\npublic=false",
                                status(true, true, false)},
                    ProfileCase{"all_on", "Domain=True\nPrivate=True\nPublic=True\n",
                                status(true, true, true)},
                    ProfileCase{"empty", "", status(false, false, false)},
                    ProfileCase{"anything_between_name_and_true", "Publicly enabled: it is TRUE\n",
                                status(false, false, true)},
                    ProfileCase{"later_line_still_examined", "Domain=False\nDomain=True\n",
                                status(true, false, false)},
                    ProfileCase{"lines_not_trimmed", " Domain=True\n\tPrivate=True\n",
                                status(false, false, false)},
                    ProfileCase{"true_on_another_line_only", "Domain=False\nTrue\n",
                                status(false, false, false)}),
    test::CaseName());

class Firewall : public testing::Test {
 protected:
  std::vector<std::string> history_titles() const {
    std::vector<std::string> titles;
    for (const HistoryEvent& event : history_load()) titles.push_back(event.title);
    return titles;
  }

  test::TempFolder root;
  test::ScopedEnvironment local{"LOCALAPPDATA", (root / "local").string()};
  test::Standin standin;
};

TEST_F(Firewall, ProfilesAreReadWithTheProfilesScript) {
  standin.answer("powershell", {.stdout_bytes = "Domain=True\r\nPrivate=True\r\nPublic=True\r\n"});
  EXPECT_EQ(firewall_profiles(), status(true, true, true));
  EXPECT_EQ(standin.calls("powershell"), Calls{powershell_call(kProfilesScript)});
}

TEST_F(Firewall, AFailingReadIsAllOff) {
  standin.answer("powershell",
                 {.stdout_bytes = "Domain=True\n", .stderr_bytes = "introuvable", .exit_code = 1});
  EXPECT_EQ(firewall_profiles(), status(false, false, false));
}

TEST_F(Firewall, SwitchingRunsTheSwitchThenReadsBackAndLogs) {
  standin.answer("powershell", {.stdout_bytes = "Domain=False\nPrivate=False\nPublic=False\n",
                                .match = "Get-NetFirewallProfile"});
  EXPECT_EQ(firewall_set_job(false), status(false, false, false));
  EXPECT_EQ(standin.calls("powershell"),
            (Calls{powershell_call("Set-NetFirewallProfile -All -Enabled False"),
                   powershell_call(kProfilesScript)}));
  EXPECT_EQ(history_titles(), std::vector<std::string>{"Pare-feu désactivé"});
  EXPECT_EQ(history_load().front().detail, "État du pare-feu Windows modifié par TALVO.");

  EXPECT_EQ(firewall_set_job(true), status(false, false, false));  // the state read back
  EXPECT_EQ(standin.calls("powershell")[2],
            powershell_call("Set-NetFirewallProfile -All -Enabled True"));
  EXPECT_EQ(history_titles().front(), "Pare-feu activé");
}

TEST_F(Firewall, AFailedSwitchKeepsTheErrorWholeAndLogsNothing) {
  standin.answer("powershell",
                 {.stdout_bytes = "ignored", .stderr_bytes = " Accès refusé.\r\n", .exit_code = 1});
  EXPECT_EQ(set_firewall_enabled(true),
            std::unexpected(std::string("Modification du pare-feu impossible (droits "
                                        "administrateur requis) :  Accès refusé.\r\n")));
  EXPECT_FALSE(firewall_set_job(true));
  EXPECT_EQ(standin.calls("powershell").size(), 2u);  // no read-back
  EXPECT_TRUE(history_titles().empty());
}

TEST_F(Firewall, WithoutPowerShellTheSwitchFails) {
  const test::TempFolder empty;
  const test::ScopedEnvironment path("PATH", empty.path().string());
  EXPECT_EQ(firewall_set_job(true),
            std::unexpected(std::string("Modification du pare-feu impossible (droits "
                                        "administrateur requis) : program not found")));
  EXPECT_EQ(firewall_profiles(), status(false, false, false));
}

TEST_F(Firewall, ASwitchWhoseReadBackFailsIsAllOffAndStillLogged) {
  standin.answer("powershell", {.exit_code = 1, .match = "Get-NetFirewallProfile"});
  EXPECT_EQ(firewall_set_job(true), status(false, false, false));
  EXPECT_EQ(history_titles(), std::vector<std::string>{"Pare-feu activé"});
}

}  // namespace
}  // namespace talvo
