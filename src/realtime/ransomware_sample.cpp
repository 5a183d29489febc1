/*
 * Decides whether the head of a changed file looks encrypted. A sample shorter than
 * kRansomwareMinimumSample, or one that starts with any listed prefix (or has the one signature
 * checked at byte 4), is ruled out. Whatever remains is judged by its byte entropy against
 * kEntropyThreshold.
 */
#include "realtime/ransomware_sample.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace talvo {
namespace {

using namespace std::string_view_literals;

constexpr std::array kDenseSignatures = {
    "PK"sv,
    "%PDF"sv,
    "\xFF\xD8\xFF"sv,
    "\x89PNG"sv,
    "GIF8"sv,
    "RIFF"sv,
    "7z\xBC\xAF"sv,
    "Rar!"sv,
    "\x1F\x8B"sv,
    "BZh"sv,
    "\xFD"
    "7zXZ"sv,
    "\x28\xB5\x2F\xFD"sv,
    "MSCF"sv,
    "\xD0\xCF\x11\xE0"sv,
    "ID3"sv,
    "\xFF\xFB"sv,
    "\xFF\xF3"sv,
    "\xFF\xF2"sv,
    "OggS"sv,
    "fLaC"sv,
    "\x1A\x45\xDF\xA3"sv,
    "MZ"sv,
    "SQLite format"sv,
    "wOFF"sv,
    "wOF2"sv,
    "II*\0"sv,
    "MM\0*"sv,
    "8BPS"sv,
    "-----BEGIN"sv,
};
constexpr std::string_view kIsoMediaSignature = "ftyp";
constexpr std::size_t kIsoMediaOffset = 4;

// Bytes are compared as unsigned, so a signature byte above 0x7F matches the same sample byte. A
// sample too short to hold the whole signature at that offset never matches.
bool has_at(std::span<const unsigned char> sample, std::size_t offset, std::string_view bytes) {
  if (sample.size() < offset + bytes.size()) return false;
  return std::equal(
      bytes.begin(), bytes.end(), sample.begin() + static_cast<long>(offset),
      [](char want, unsigned char have) { return static_cast<unsigned char>(want) == have; });
}

}  // namespace

bool is_dense_file_type(std::span<const unsigned char> sample) {
  for (const std::string_view signature : kDenseSignatures) {
    if (has_at(sample, 0, signature)) return true;
  }
  return has_at(sample, kIsoMediaOffset, kIsoMediaSignature);
}

double byte_entropy(std::span<const unsigned char> sample) {
  std::array<std::size_t, 256> counts{};
  for (const unsigned char byte : sample) ++counts[byte];
  const double total = static_cast<double>(sample.size());
  // An empty sample leaves every count at zero, so nothing is added and this starting value is
  // returned. Worked case: two byte values in equal halves give 1 bit, and 256 values once each
  // give 8 bits.
  double sum = -0.0;
  for (const std::size_t count : counts) {
    if (count == 0) continue;
    const double share = static_cast<double>(count) / total;
    sum -= share * std::log2(share);
  }
  return sum;
}

bool is_high_entropy_sample(std::span<const unsigned char> sample) {
  if (sample.size() < kRansomwareMinimumSample || is_dense_file_type(sample)) return false;
  const double entropy = byte_entropy(sample);
  // A zero-length sample never gets here, because the size check above rejects it first.
  return !std::isnan(entropy) && entropy >= kEntropyThreshold;
}

}  // namespace talvo
