// The start modes that unit file states stand for.
#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "platform/system/systemd_units.h"

namespace talvo::platform {
namespace {

struct StateCase {
  std::string name;
  std::string state;
  std::string start_mode;
};

class UnitFileStates : public testing::TestWithParam<StateCase> {};

TEST_P(UnitFileStates, MapToStartModes) {
  // enabled, enabled-runtime and linked give Auto; static, indirect, generated and no state at all
  // give Manual; disabled, masked and masked-runtime give Disabled.
  EXPECT_EQ(start_mode_of_unit_file(GetParam().state), GetParam().start_mode);
}

// The empty state, a unit with no file state, counts as Manual, not Disabled.
INSTANTIATE_TEST_SUITE_P(States, UnitFileStates,
                         testing::Values(StateCase{"Enabled", "enabled", "Auto"},
                                         StateCase{"EnabledRuntime", "enabled-runtime", "Auto"},
                                         StateCase{"Linked", "linked", "Auto"},
                                         StateCase{"Static", "static", "Manual"},
                                         StateCase{"Indirect", "indirect", "Manual"},
                                         StateCase{"Generated", "generated", "Manual"},
                                         StateCase{"NoFile", "", "Manual"},
                                         StateCase{"Disabled", "disabled", "Disabled"},
                                         StateCase{"Masked", "masked", "Disabled"},
                                         StateCase{"MaskedRuntime", "masked-runtime", "Disabled"}),
                         test::CaseName());

}  // namespace
}  // namespace talvo::platform
