#pragma once

#include <atomic>
#include <cstdint>

namespace talvo {

// Every user or removable-drive scan run takes a new value by adding 1, and
// so does the stop button; a run, and each engine call it makes, stops once
// the counter differs from the value it took. The engine only reads it.
extern std::atomic<std::uint64_t> scan_generation;

}  // namespace talvo
