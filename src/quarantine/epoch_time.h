#pragma once

#include <cstdint>

namespace talvo {

// Whole seconds since 1970-01-01 00:00:00 UTC; 0 when the clock lies before.
std::uint64_t now_epoch_secs();

}  // namespace talvo
