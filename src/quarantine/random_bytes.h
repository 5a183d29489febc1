#pragma once

#include <cstdint>
#include <span>

namespace talvo {

// Fills the buffer from the system's cryptographically strong random source.
bool fill_random(std::span<std::uint8_t> buffer);

}  // namespace talvo
