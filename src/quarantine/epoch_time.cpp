/*
 * Answers the quarantine's current time from the store's epoch clock.
 */
#include "quarantine/epoch_time.h"

#include "store/epoch_clock.h"

namespace talvo {

std::uint64_t now_epoch_secs() {
  return epoch_seconds_now();
}

}  // namespace talvo
