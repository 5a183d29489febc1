// The Windows firewall backend against a stand-in PowerShell.
#include "windows/firewall_profiles.h"

#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "kit/standin.h"

namespace talvo::windows {
namespace {

using Calls = std::vector<std::vector<std::string>>;
using platform::FirewallProfiles;

// Every PowerShell call is expected to take these three fixed switches, then the script as one
// argument.
std::vector<std::string> powershell_call(std::string_view script) {
  return {"-NoProfile", "-NonInteractive", "-Command", std::string(script)};
}

struct ProfileCase {
  std::string name;
  std::string output;
  FirewallProfiles profiles;
};

void PrintTo(const ProfileCase& c, std::ostream* out) {
  *out << c.name;
}

class ProfileOutput : public testing::TestWithParam<ProfileCase> {};

// Each profile name is looked up separately in the same output text.
TEST_P(ProfileOutput, GivesEachProfilesState) {
  const std::string& output = GetParam().output;
  const FirewallProfiles& expected = GetParam().profiles;
  EXPECT_EQ(firewall_profile_on(output, "Domain"), expected.domain);
  EXPECT_EQ(firewall_profile_on(output, "Private"), expected.private_profile);
  EXPECT_EQ(firewall_profile_on(output, "Public"), expected.public_profile);
}

// Together these cases fix the rule. A line counts for a profile when it starts with the profile's
// name and contains true later on that line, in any letter case. Leading blanks defeat the match,
// any line of the output may set a profile, and a false line never clears a true one.
INSTANTIATE_TEST_SUITE_P(
    Outputs, ProfileOutput,
    testing::Values(
        ProfileCase{
            "two_on", "Domain=True\r\nPrivate=True\r\nPublic=False\r\n", {true, true, false}},
        ProfileCase{"capitals", "DOMAIN=TRUE\nPRIVATE=TRUE\nPUBLIC=FALSE\n", {true, true, false}},
        ProfileCase{
            "small_letters", "domain=true\nprivate=true\npublic=false", {true, true, false}},
        ProfileCase{"all_on", "Domain=True\nPrivate=True\nPublic=True\n", {true, true, true}},
        ProfileCase{"empty", "", {false, false, false}},
        ProfileCase{"anything_between_name_and_true",
                    "Publicly enabled: it is TRUE\n",
                    {false, false, true}},
        ProfileCase{
            "later_line_still_examined", "Domain=False\nDomain=True\n", {true, false, false}},
        ProfileCase{"lines_not_trimmed", " Domain=True\n\tPrivate=True\n", {false, false, false}},
        ProfileCase{"true_on_another_line_only", "Domain=False\nTrue\n", {false, false, false}}),
    test::CaseName());

TEST(WindowsFirewall, ReadsTheProfilesWithTheProfilesScript) {
  test::Standin standin;
  standin.answer("powershell", {.stdout_bytes = "Domain=True\r\nPrivate=True\r\nPublic=True\r\n"});
  EXPECT_EQ(read_firewall_profiles(), (FirewallProfiles{true, true, true}));
  // The script sent is the kFirewallProfilesScript constant itself, unchanged.
  EXPECT_EQ(standin.calls("powershell"), Calls{powershell_call(kFirewallProfilesScript)});
}

TEST(WindowsFirewall, AFailingReadIsAFailureNotAllOff) {
  test::Standin standin;
  // Although stdout holds a usable line, a non-zero exit code makes the read fail, and the error
  // is stderr after a French prefix.
  standin.answer("powershell",
                 {.stdout_bytes = "Domain=True\n", .stderr_bytes = "introuvable", .exit_code = 1});
  EXPECT_EQ(read_firewall_profiles(),
            std::unexpected(std::string("Lecture du pare-feu impossible : introuvable")));
}

TEST(WindowsFirewall, SwitchingRunsTheSwitchScript) {
  test::Standin standin;
  ASSERT_TRUE(switch_firewall(false));
  ASSERT_TRUE(switch_firewall(true));
  // False switches every profile off and true switches them on, each with one
  // Set-NetFirewallProfile over -All.
  EXPECT_EQ(standin.calls("powershell"),
            (Calls{powershell_call("Set-NetFirewallProfile -All -Enabled False"),
                   powershell_call("Set-NetFirewallProfile -All -Enabled True")}));
}

TEST(WindowsFirewall, AFailedSwitchKeepsTheErrorWhole) {
  test::Standin standin;
  // Here stderr is not trimmed: its leading space and CRLF stay after the prefix, and stdout is
  // ignored.
  standin.answer("powershell",
                 {.stdout_bytes = "ignored", .stderr_bytes = " Accès refusé.\r\n", .exit_code = 1});
  EXPECT_EQ(switch_firewall(true),
            std::unexpected(std::string("Modification du pare-feu impossible (droits "
                                        "administrateur requis) :  Accès refusé.\r\n")));
}

}  // namespace
}  // namespace talvo::windows
