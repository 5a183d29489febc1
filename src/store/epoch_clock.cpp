/*
 * Reads the system clock once and drops the fraction of a second; a clock set before 1970 gives 0
 * instead of a negative count.
 */
#include "store/epoch_clock.h"

#include <chrono>

namespace talvo {

std::uint64_t epoch_seconds_now() {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
  return seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
}

}  // namespace talvo
