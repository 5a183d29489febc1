// nftables in the private network namespace of this test program (ctest runs
// it under unshare -n): the machine's own firewall is never touched.
#include "platform/system/nftables_firewall.h"

#include <gtest/gtest.h>

#include "kit/network_namespace.h"
#include "kit/test_user.h"

#include "platform/run/process_runner.h"

namespace talvo::platform {
namespace {

// Empty output means nft succeeded with nothing to print, which the ASSERT_EQ against "" checks
// rely on; a failed launch returns 'failed: ' and the error, so it never reads as empty.
std::string nft(const std::vector<std::string>& arguments) {
  const auto ran = run_process("nft", arguments);
  if (!ran) return "failed: " + ran.error();
  return ran->standard_output + ran->standard_error;
}

// Runs the program named by TALVO_FIREWALL_PROBE as the test user, with no groups and no
// inheritable capabilities, so it meets nftables without rights; returns the line it printed.
std::string probe(const std::string& action) {
  const std::string user = std::to_string(test::test_user());
  const auto ran = run_process("setpriv", {"--reuid=" + user, "--regid=" + user, "--clear-groups",
                                           "--inh-caps=-all", TALVO_FIREWALL_PROBE, action});
  if (!ran) return "failed: " + ran.error();
  return ran->standard_output;
}

class PrivateFirewall : public testing::Test {
 protected:
  void SetUp() override {
    // Only in a namespace of its own may a case flush the ruleset.
    ASSERT_TRUE(test::in_private_network_namespace())
        << "these cases run only in a network namespace of their own";
    // Each case starts from an empty ruleset.
    ASSERT_EQ(nft({"flush", "ruleset"}), "");
  }

  // All three profiles share the one on or off state.
  static FirewallProfiles all(bool on) { return {on, on, on}; }
};

TEST_F(PrivateFirewall, SwitchesOnAndOffThroughItsOwnTable) {
  EXPECT_EQ(read_firewall_profiles(), all(false));
  ASSERT_TRUE(switch_firewall(true));
  EXPECT_EQ(read_firewall_profiles(), all(true));
  // A second switch on loads the table afresh instead of adding its rules twice.
  ASSERT_TRUE(switch_firewall(true));
  const std::string table = nft({"list", "table", "inet", "talvo"});
  // Its input chain drops by default; the rules below let loopback traffic and replies to outgoing
  // traffic through.
  EXPECT_NE(table.find("type filter hook input priority filter; policy drop;"), std::string::npos)
      << table;
  // First and last match at the same place: the second switch on did not add the loopback rule
  // again.
  EXPECT_EQ(table.find("iif \"lo\" accept"), table.rfind("iif \"lo\" accept")) << table;
  EXPECT_NE(table.find("ct state established,related accept"), std::string::npos) << table;
  EXPECT_NE(table.find("comment \"TALVO Antivirus : pare-feu\""), std::string::npos) << table;

  ASSERT_TRUE(switch_firewall(false));
  EXPECT_EQ(read_firewall_profiles(), all(false));
  // Switching off removes the table, leaving the ruleset empty.
  EXPECT_EQ(nft({"list", "ruleset"}), "");
  EXPECT_TRUE(switch_firewall(false)) << "switching off twice is no failure";
}

// A drop policy in a table the program did not make reads as on; switching off removes only the
// program's table, so it still reads on and the user's chain keeps its policy.
TEST_F(PrivateFirewall, TheUsersOwnDropPolicyReadsAsOnAndIsLeftAlone) {
  ASSERT_EQ(nft({"add table ip maison; add chain ip maison entree { type filter hook input "
                 "priority 0; policy drop; }"}),
            "");
  EXPECT_EQ(read_firewall_profiles(), all(true));
  ASSERT_TRUE(switch_firewall(true));
  ASSERT_TRUE(switch_firewall(false));
  EXPECT_EQ(read_firewall_profiles(), all(true));
  EXPECT_NE(nft({"list", "table", "ip", "maison"}).find("policy drop"), std::string::npos);
}

// Any input chain that drops by default is a firewall, whatever chains come
// after it in the ruleset.
TEST_F(PrivateFirewall, ADropPolicyBeforeOtherChainsReadsAsOn) {
  // The drop chain comes first; an accepting input chain after it, an output chain and a chain
  // with no hook do not turn it off.
  ASSERT_EQ(nft({"add table inet maison; add chain inet maison entree { type filter hook input "
                 "priority 0; policy drop; }; add chain inet maison ensuite { type filter hook "
                 "input priority 10; policy accept; }; add chain inet maison sortie { type filter "
                 "hook output priority 0; policy accept; }; add chain inet maison liste"}),
            "");
  EXPECT_EQ(read_firewall_profiles(), all(true));
}

TEST_F(PrivateFirewall, AcceptPoliciesAndOtherHooksAreNoFirewall) {
  // An accepting input chain, a dropping output chain and a dropping bridge input chain all read
  // as off: only a drop policy on the input hook of an ip or inet table counts here.
  ASSERT_EQ(nft({"add table inet ouvert; add chain inet ouvert entree { type filter hook input "
                 "priority 0; policy accept; }; add chain inet ouvert sortie { type filter hook "
                 "output priority 0; policy drop; }; add table bridge pont; add chain bridge pont "
                 "entree { type filter hook input priority 0; policy drop; }"}),
            "");
  EXPECT_EQ(read_firewall_profiles(), all(false));
}

TEST_F(PrivateFirewall, WithoutRightsTheFailureSaysSo) {
  // The probe has no rights, so its read fails.
  const std::string read = probe("status");
  // nftables' English stays inside the French sentence, in its brackets.
  EXPECT_TRUE(
      read.starts_with("Lecture du pare-feu impossible : droits administrateur requis "
                       "(nftables : "))
      << read;
  EXPECT_NE(read.find("Operation not permitted"), std::string::npos) << read;
  EXPECT_TRUE(read.ends_with(")\n")) << read;
  const std::string switched = probe("on");
  EXPECT_TRUE(switched.starts_with(
      "Modification du pare-feu impossible : droits administrateur requis (nftables : "))
      << switched;
  // Read as root: the refused switch left the ruleset empty.
  EXPECT_EQ(read_firewall_profiles(), all(false)) << "nothing was switched on";
}

}  // namespace
}  // namespace talvo::platform
