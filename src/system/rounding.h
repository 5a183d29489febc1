#pragma once

#include <cstdint>

namespace talvo {

// Percentages and CPU shares as whole numbers: halves away from zero; a
// negative value or one that is not a number gives 0, and values past the
// range stop at its end.
std::uint32_t rounded_u32(double value);

}  // namespace talvo
