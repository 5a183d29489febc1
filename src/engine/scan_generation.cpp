/*
 * Zero before any run; each run compares its taken value against it.
 */
#include "engine/scan_generation.h"

namespace talvo {

std::atomic<std::uint64_t> scan_generation{0};

}  // namespace talvo
