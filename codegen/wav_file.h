#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace talvo::codegen {

// A RIFF WAVE file with exactly the "fmt " and "data" chunks: PCM, one
// channel, 44,100 samples per second, 16 bits, little-endian.
std::string wav_file(std::span<const std::int16_t> samples);

}  // namespace talvo::codegen
