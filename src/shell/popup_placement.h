#pragma once

#include <cstdint>

#include "desktop/window.h"

namespace talvo {

// The popup's size and margins in logical pixels.
inline constexpr double kPopupWidth = 384;
inline constexpr double kPopupHeight = 184;
inline constexpr double kPopupRightMargin = 18;
inline constexpr double kPopupBottomMargin = 52;

// Truncation toward zero into 32 bits, saturating at the limits; NaN gives 0.
std::int32_t truncate_to_i32(double value);

// The popup's top-left corner, in physical pixels, at the bottom right of the
// whole monitor: each scaled size and margin is truncated on its own, and the
// sums wrap as 32-bit integers do.
desktop::PhysicalPosition popup_position(const desktop::Monitor& monitor);

}  // namespace talvo
