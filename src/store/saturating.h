#pragma once

#include <cstdint>
#include <limits>

namespace talvo {

// Running totals stop at the largest value instead of wrapping round to 0.
constexpr std::uint64_t saturating_add(std::uint64_t total, std::uint64_t amount) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  return total > kMax - amount ? kMax : total + amount;
}

}  // namespace talvo
