#pragma once

#include <cstdint>

namespace talvo {

// Whole seconds since 1970-01-01 00:00 UTC, the fraction dropped; 0 when the
// system clock stands before that moment.
std::uint64_t epoch_seconds_now();

}  // namespace talvo
