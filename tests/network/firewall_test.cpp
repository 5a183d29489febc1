// The firewall switch with its history, in the private network namespace of
// this test program (ctest runs it under unshare -n).
#include "network/firewall.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "kit/environment.h"
#include "kit/network_namespace.h"
#include "kit/temp_folder.h"
#include "platform/run/process_runner.h"
#include "store/history.h"

namespace talvo {
namespace {

// Sets all four FirewallStatus fields to the same value.
FirewallStatus status(bool on) {
  return {on, on, on, on};
}

class Firewall : public testing::Test {
 protected:
  // The next step flushes the whole nftables ruleset, so the case refuses to run outside its own
  // namespace. Each case starts with no rules at all.
  void SetUp() override {
    ASSERT_TRUE(test::in_private_network_namespace())
        << "these cases run only in a network namespace of their own";
    const auto flushed = platform::run_process("nft", {"flush", "ruleset"});
    ASSERT_TRUE(flushed && flushed->exit_code == 0);
  }

  std::vector<std::string> history_titles() const {
    std::vector<std::string> titles;
    for (const HistoryEvent& event : history_load()) titles.push_back(event.title);
    return titles;
  }

  test::TempFolder root;
  // LOCALAPPDATA points into the temp folder while the fixture lives, so history_load sees only
  // this case's events.
  test::ScopedEnvironment local{"LOCALAPPDATA", (root / "local").string()};
};

TEST_F(Firewall, SwitchingReadsBackAndLogs) {
  // An empty ruleset reads as off. Each switch returns the state read back and adds one history
  // event, with the newest first.
  EXPECT_EQ(firewall_profiles(), status(false));
  EXPECT_EQ(firewall_set_job(true), status(true));
  EXPECT_EQ(history_titles(), std::vector<std::string>{"Pare-feu activé"});
  EXPECT_EQ(history_load().front().detail, "État du pare-feu (nftables) modifié par TALVO.");
  EXPECT_EQ(firewall_set_job(false), status(false));
  EXPECT_EQ(history_titles().front(), "Pare-feu désactivé");
}

TEST_F(Firewall, SwitchingOffLeavesTheUsersOwnFirewallOn) {
  const auto added = platform::run_process(
      "nft", {"add table inet maison; add chain inet maison entree { type filter hook input "
              "priority 0; policy drop; }"});
  ASSERT_TRUE(added && added->exit_code == 0);
  // The user's table with its drop policy still counts as on after switching off. The history
  // records the switch off all the same.
  EXPECT_EQ(firewall_set_job(false), status(true)) << "the state read back is the truth";
  EXPECT_EQ(history_titles(), std::vector<std::string>{"Pare-feu désactivé"});
}

}  // namespace
}  // namespace talvo
