/*
 * Serialises signed 16-bit mono samples as a WAV file with a 44-byte header. The header is the
 * RIFF tag and size, then the "WAVE" tag, then a 16-byte "fmt " chunk, then the "data" chunk. All
 * numbers are written little-endian through append_le16 and append_le32.
 */
#include "wav_file.h"

#include <string_view>

#include "tone_synth.h"

namespace talvo::codegen {
namespace {

void append_le16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value & 0xff));
  out.push_back(static_cast<char>(value >> 8));
}

void append_le32(std::string& out, std::uint32_t value) {
  append_le16(out, static_cast<std::uint16_t>(value & 0xffff));
  append_le16(out, static_cast<std::uint16_t>(value >> 16));
}

constexpr std::uint16_t kPcm = 1;
constexpr std::uint16_t kChannels = 1;
constexpr std::uint16_t kBitsPerSample = 16;
// One channel of 16 bits gives 1 × 16 / 8 = 2 bytes per sample frame.
constexpr std::uint16_t kBlockAlign = kChannels * kBitsPerSample / 8;
constexpr std::uint32_t kFormatChunkSize = 16;
// 4 + 8 + 16 + 8 = 36. The RIFF size excludes its own 8-byte tag and size, so the file is 44 +
// data_size bytes.
constexpr std::uint32_t kHeaderAfterRiffSize = 4 + 8 + kFormatChunkSize + 8;  // "WAVE", fmt, data

}  // namespace

std::string wav_file(std::span<const std::int16_t> samples) {
  // For example, 1000 samples give data_size 2000, a RIFF size of 2036 and a 2044-byte file.
  const auto data_size = static_cast<std::uint32_t>(samples.size() * kBlockAlign);
  std::string file;
  file.reserve(44 + data_size);
  file += "RIFF";
  append_le32(file, kHeaderAfterRiffSize + data_size);
  file += "WAVE";
  file += "fmt ";
  append_le32(file, kFormatChunkSize);
  append_le16(file, kPcm);
  append_le16(file, kChannels);
  append_le32(file, kSampleRate);
  // The byte rate is 44100 × 2 = 88200.
  append_le32(file, kSampleRate * kBlockAlign);
  append_le16(file, kBlockAlign);
  append_le16(file, kBitsPerSample);
  file += "data";
  append_le32(file, data_size);
  // The cast keeps the two's-complement bit pattern, so -1 is written as bytes ff ff.
  for (const std::int16_t sample : samples) append_le16(file, static_cast<std::uint16_t>(sample));
  return file;
}

}  // namespace talvo::codegen
