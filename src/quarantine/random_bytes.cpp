/*
 * Fills the buffer through RAND_bytes in chunks of at most INT_MAX bytes, because that call takes
 * an int length. The first failing call makes it answer false.
 */
#include "quarantine/random_bytes.h"

#include <limits>

#include <openssl/rand.h>

namespace talvo {

bool fill_random(std::span<std::uint8_t> buffer) {
  while (!buffer.empty()) {
    const std::size_t chunk = std::min<std::size_t>(buffer.size(), std::numeric_limits<int>::max());
    if (RAND_bytes(buffer.data(), static_cast<int>(chunk)) != 1) return false;
    buffer = buffer.subspan(chunk);
  }
  return true;
}

}  // namespace talvo
