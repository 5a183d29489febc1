/*
 * Checks that now_epoch_secs reads the system clock in whole seconds since the epoch.
 */
#include "quarantine/epoch_time.h"

#include <chrono>
#include <cstdint>

#include <gtest/gtest.h>

namespace talvo {
namespace {

TEST(NowEpochSecs, FollowsTheSystemClock) {
  const auto seconds = [] {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
  };
  // Reading the clock before and after gives inclusive bounds, so the check still holds when the
  // call crosses a second boundary.
  const std::uint64_t before = seconds();
  const std::uint64_t now = now_epoch_secs();
  EXPECT_GE(now, before);
  EXPECT_LE(now, seconds());
}

}  // namespace
}  // namespace talvo
