#pragma once

#include <cstddef>
#include <span>

namespace talvo {

inline constexpr std::size_t kRansomwareSampleSize = 64 * 1024;
inline constexpr std::size_t kRansomwareMinimumSample = 1024;
inline constexpr double kEntropyThreshold = 7.6;

// True when the sample starts like a format whose content is dense by nature
// (archives, media, executables, databases, fonts, certificates).
bool is_dense_file_type(std::span<const unsigned char> sample);

// Shannon entropy of the bytes, in bits per byte.
double byte_entropy(std::span<const unsigned char> sample);

// True when the head of a changed file looks encrypted.
bool is_high_entropy_sample(std::span<const unsigned char> sample);

}  // namespace talvo
