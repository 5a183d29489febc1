/*
 * Checks where the popup is placed on a monitor and how doubles become 32-bit integers. Each
 * monitor case gives an origin, a size and a scale factor. The expected point is the monitor's
 * bottom-right corner, less an offset scaled by the factor, with each scaled part truncated on its
 * own. Truncation goes toward zero, maps NaN to 0 and clamps at the int32 limits, infinity
 * included.
 */
#include "shell/popup_placement.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "kit/case_name.h"

namespace talvo {
namespace {

// The name is only for printing; the monitor is handed to popup_position as is.
struct PlacementCase {
  std::string name;
  desktop::Monitor monitor;
  desktop::PhysicalPosition expected;
};

// Found by gtest through argument lookup, so a failing case is reported by its name instead of its
// raw bytes.
void PrintTo(const PlacementCase& c, std::ostream* out) {
  *out << c.name;
}

class PopupPlacement : public testing::TestWithParam<PlacementCase> {};

TEST_P(PopupPlacement, SitsAtTheBottomRightOfTheWholeMonitor) {
  EXPECT_EQ(popup_position(GetParam().monitor), GetParam().expected);
}

// At scale 1 the offset from the corner is 402 x 236 (1920 - 1518, 1080 - 844). The left monitor's
// right edge is -1920 + 1920 = 0, so it lands at -402. At scale 2.0 the offset is 804 x 472,
// exactly twice that, measured from 2560 + 1280 and 1440 + 1024.
INSTANTIATE_TEST_SUITE_P(
    Monitors, PopupPlacement,
    testing::Values(PlacementCase{"Scale1FullHd", {0, 0, 1920, 1080, 1.0}, {1518, 844}},
                    // 18 x 1.25 = 22.5 is truncated on its own: 480 + 22, 230 + 65.
                    PlacementCase{"Scale125Qhd", {0, 0, 2560, 1440, 1.25}, {2058, 1145}},
                    // 576 + 27 and 276 + 78 from the bottom-right corner.
                    PlacementCase{"Scale15", {0, 0, 1920, 1080, 1.5}, {1920 - 603, 1080 - 354}},
                    PlacementCase{
                        "MonitorLeftOfThePrimary", {-1920, 0, 1920, 1080, 1.0}, {-402, 844}},
                    PlacementCase{"MonitorBelowAndRight",
                                  {2560, 1440, 1280, 1024, 2.0},
                                  {2560 + 1280 - 804, 1440 + 1024 - 472}},
                    // Not a number truncates to 0: the corner itself.
                    PlacementCase{"ScaleNotANumber", {10, 20, 800, 600, std::nan("")}, {810, 620}}),
    test::CaseName());

// One double fed to truncate_to_i32 and the int32 it must give.
struct TruncationCase {
  std::string name;
  double value;
  std::int32_t expected;
};

void PrintTo(const TruncationCase& c, std::ostream* out) {
  *out << c.name;
}

class Truncation : public testing::TestWithParam<TruncationCase> {};

// -22.5 gives -22 rather than -23, so this is truncation and not flooring. Values past the range,
// and +infinity, stop at the int32 maximum or minimum instead of wrapping.
TEST_P(Truncation, TowardZeroSaturating) {
  EXPECT_EQ(truncate_to_i32(GetParam().value), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, Truncation,
    testing::Values(TruncationCase{"Fraction", 22.5, 22},
                    TruncationCase{"NegativeFraction", -22.5, -22},
                    TruncationCase{"NaN", std::nan(""), 0},
                    TruncationCase{"AboveTheLimit", 1e12, std::numeric_limits<std::int32_t>::max()},
                    TruncationCase{"BelowTheLimit", -1e12,
                                   std::numeric_limits<std::int32_t>::min()},
                    TruncationCase{"Infinity", std::numeric_limits<double>::infinity(),
                                   std::numeric_limits<std::int32_t>::max()}),
    test::CaseName());

}  // namespace
}  // namespace talvo
