/*
 * Computes the popup's top-left corner on a monitor in physical pixels. It subtracts the scaled
 * size plus margin from the monitor's bottom-right corner, truncating each scaled value and
 * letting all sums wrap.
 */
#include "shell/popup_placement.h"

#include <cmath>
#include <limits>

namespace talvo {
namespace {

// 32-bit arithmetic that wraps instead of overflowing.
std::int32_t wrapping_add(std::int32_t a, std::int32_t b) {
  // Done on unsigned values, whose overflow is defined, then cast back to signed.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

std::int32_t wrapping_sub(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

}  // namespace

std::int32_t truncate_to_i32(double value) {
  using Limits = std::numeric_limits<std::int32_t>;
  if (std::isnan(value)) return 0;
  // Values at or past a limit saturate; for example, 3e9 gives 2147483647.
  if (value >= static_cast<double>(Limits::max())) return Limits::max();
  if (value <= static_cast<double>(Limits::min())) return Limits::min();
  return static_cast<std::int32_t>(value);
}

desktop::PhysicalPosition popup_position(const desktop::Monitor& monitor) {
  const double scale = monitor.scale_factor;
  // At scale 1.5, 384 becomes 576 and the margin 18 becomes 27, so across is 603; on a 1920-wide
  // monitor at x 0, the left edge is 1317.
  const std::int32_t across = wrapping_add(truncate_to_i32(kPopupWidth * scale),
                                           truncate_to_i32(kPopupRightMargin * scale));
  const std::int32_t down = wrapping_add(truncate_to_i32(kPopupHeight * scale),
                                         truncate_to_i32(kPopupBottomMargin * scale));
  const auto width = static_cast<std::int32_t>(monitor.width);
  const auto height = static_cast<std::int32_t>(monitor.height);
  return {wrapping_sub(wrapping_add(monitor.x, width), across),
          wrapping_sub(wrapping_add(monitor.y, height), down)};
}

}  // namespace talvo
