/*
 * Converts a double to a whole std::uint32_t for percentages and CPU shares, clamped to that
 * type's range.
 */
#include "system/rounding.h"

#include <cmath>
#include <limits>

namespace talvo {

std::uint32_t rounded_u32(double value) {
  constexpr double kMax = std::numeric_limits<std::uint32_t>::max();
  // NaN compares false against 0.0, so it needs its own test.
  if (std::isnan(value) || value <= 0.0) return 0;
  const double rounded = std::round(value);
  // Comparing before the cast keeps the cast in range; for example, 5e9 gives 4294967295.
  return rounded >= kMax ? std::numeric_limits<std::uint32_t>::max()
                         : static_cast<std::uint32_t>(rounded);
}

}  // namespace talvo
