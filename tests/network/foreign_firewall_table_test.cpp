// Another program's nftables table named `inet talvo`, in the private network
// namespace of this test program (ctest runs it under unshare -n): the
// firewall switch says so and leaves it as it is.

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "kit/environment.h"
#include "kit/network_namespace.h"
#include "kit/temp_folder.h"
#include "network/firewall.h"
#include "platform/run/process_runner.h"
#include "store/history.h"

namespace talvo {
namespace {

// Returns nft's output and error text together, or "failed: " with the runner's error. The exit
// code is not checked, so the tests treat an empty string as success.
std::string nft(const std::vector<std::string>& arguments) {
  const auto ran = platform::run_process("nft", arguments);
  if (!ran) return "failed: " + ran.error();
  return ran->standard_output + ran->standard_error;
}

constexpr std::string_view kLeftAlone =
    "Modification du pare-feu impossible : la table nftables inet talvo a été créée par un autre "
    "programme ; TALVO la laisse telle quelle.";

struct ForeignTable {
  std::string name;
  std::string commands;
};

void PrintTo(const ForeignTable& table, std::ostream* out) {
  *out << table.commands;
}

class ForeignFirewallTable : public testing::TestWithParam<ForeignTable> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::in_private_network_namespace())
        << "these cases run only in a network namespace of their own";
    // A flushed ruleset leaves each case free of tables from earlier cases.
    ASSERT_EQ(nft({"flush", "ruleset"}), "");
  }

  test::TempFolder root;
  test::ScopedEnvironment local{"LOCALAPPDATA", (root / "local").string()};
};

TEST_P(ForeignFirewallTable, IsReportedAndLeftAlone) {
  ASSERT_EQ(nft({GetParam().commands}), "");
  // -a lists rule handles too, so removing and re-adding a rule would also change this text.
  const std::string before = nft({"-a", "list", "ruleset"});

  // Both directions are refused with the same message and leave the ruleset exactly as listed
  // before.
  for (const bool enable : {false, true}) {
    EXPECT_EQ(firewall_set_job(enable), std::unexpected(std::string(kLeftAlone))) << enable;
    EXPECT_EQ(nft({"-a", "list", "ruleset"}), before) << enable;
  }
  // No history event is written for a refusal.
  EXPECT_TRUE(history_load().empty());
}

// The table counts as another program's even when empty, or when it carries a comment naming
// TALVO.
INSTANTIATE_TEST_SUITE_P(
    Tables, ForeignFirewallTable,
    testing::Values(ForeignTable{"Dropping",
                                 "add table inet talvo; add chain inet talvo entree { type filter "
                                 "hook input priority 0; policy drop; }"},
                    ForeignTable{"Empty", "add table inet talvo"},
                    ForeignTable{"OtherComment",
                                 "add table inet talvo { comment \"TALVO Antivirus\"; }"}),
    test::CaseName());

}  // namespace
}  // namespace talvo
