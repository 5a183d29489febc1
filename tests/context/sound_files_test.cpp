/*
 * Checks each embedded sound as served: its exact byte size, a 44-byte header describing 16-bit
 * mono PCM at 44100 Hz with the data chunk directly after the fmt chunk, a peak amplitude at the
 * expected fraction of full scale, and silence at both ends. Samples are read straight from the
 * response body with little-endian helpers.
 */
#include <cstdint>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "context/app_context.h"
#include "kit/case_name.h"

namespace talvo {
namespace {

// Reads four bytes as little-endian, starting with the most significant byte at at+3 and shifting
// it up as the lower bytes are appended.
std::uint32_t le32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

std::uint16_t le16(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    static_cast<unsigned char>(bytes[at + 1]) << 8);
}

// The sample index counts from the start of the data chunk, which begins at byte 44.
std::int16_t sample(const std::string& wav, std::size_t index) {
  return static_cast<std::int16_t>(le16(wav, 44 + index * 2));
}

struct SoundCase {
  const char* name;
  std::size_t plain_bytes;
  double peak_level;
};

void PrintTo(const SoundCase& c, std::ostream* out) {
  *out << c.name;
}

class SoundFiles : public testing::TestWithParam<SoundCase> {
 protected:
  // On failure this records the error and returns an empty body, so the size and header checks
  // fail instead of reading a missing response.
  std::string served() const {
    const auto response =
        serve_asset(build_app_context(), std::string("/sounds/") + GetParam().name + ".wav");
    EXPECT_TRUE(response);
    return response ? response->body : std::string();
  }
};

TEST_P(SoundFiles, HaveTheirExactSize) {
  EXPECT_EQ(served().size(), GetParam().plain_bytes);
}

TEST_P(SoundFiles, AreMonoPcm16At44100WithTwoChunks) {
  const std::string wav = served();
  ASSERT_GE(wav.size(), 44u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  // The RIFF size excludes the first eight bytes, and the data size excludes the whole 44-byte
  // header.
  EXPECT_EQ(le32(wav, 4), wav.size() - 8);
  EXPECT_EQ(wav.substr(8, 4), "WAVE");
  EXPECT_EQ(wav.substr(12, 4), "fmt ");
  EXPECT_EQ(le32(wav, 16), 16u);
  EXPECT_EQ(le16(wav, 20), 1u);  // PCM
  EXPECT_EQ(le16(wav, 22), 1u);  // channels
  EXPECT_EQ(le32(wav, 24), 44100u);
  // The byte rate is 44100 samples times one channel times two bytes.
  EXPECT_EQ(le32(wav, 28), 88200u);
  EXPECT_EQ(le16(wav, 32), 2u);  // block alignment
  EXPECT_EQ(le16(wav, 34), 16u);
  EXPECT_EQ(wav.substr(36, 4), "data");
  EXPECT_EQ(le32(wav, 40), wav.size() - 44);
}

TEST_P(SoundFiles, PeakAtTheirLevelAndEndInSilence) {
  const std::string wav = served();
  // For notification's 15920 bytes this gives (15920 - 44) / 2 = 7938 samples.
  const std::size_t count = (wav.size() - 44) / 2;
  ASSERT_GT(count, 0u);
  int peak = 0;
  for (std::size_t i = 0; i < count; ++i) peak = std::max(peak, std::abs(int(sample(wav, i))));
  // Full scale is 32767, so notification's 0.47 level expects a peak of about 15400, within one
  // step.
  EXPECT_NEAR(peak, GetParam().peak_level * 32767, 1.0);
  EXPECT_EQ(sample(wav, 0), 0);
  EXPECT_EQ(sample(wav, count - 1), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SoundFiles,
    testing::Values(SoundCase{"notification", 15920, 0.47}, SoundCase{"scan_complete", 42380, 0.65},
                    SoundCase{"warning", 31796, 0.50}, SoundCase{"error", 31796, 0.55},
                    SoundCase{"usb_detected", 24740, 0.43}, SoundCase{"success", 44144, 0.77},
                    SoundCase{"threat_detected", 38852, 0.90}, SoundCase{"welcome", 59136, 0.77}),
    test::CaseName());

TEST(ThreatSound, IsSilentBetweenItsTwoTones) {
  const auto response = serve_asset(build_app_context(), "/sounds/threat_detected.wav");
  ASSERT_TRUE(response);
  const std::size_t first_tone = 7056;  // 0.16 s
  const std::size_t silence = 2646;     // 0.06 s
  // Every sample in the gap must be exactly zero, and the sample 20 past the gap confirms that the
  // second tone has started.
  for (std::size_t i = first_tone; i < first_tone + silence; ++i) {
    ASSERT_EQ(sample(response->body, i), 0) << i;
  }
  EXPECT_NE(sample(response->body, first_tone + silence + 20), 0);
}

}  // namespace
}  // namespace talvo
