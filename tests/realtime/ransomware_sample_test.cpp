/*
 * Tests the entropy measure, the high-entropy sample check and the dense-file-type check. The
 * helpers build samples in which every byte value appears equally often, so the entropy is 8.0,
 * and can stamp a signature at a given offset. The parameterized cases expect each listed
 * signature to mark the sample as dense, and a dense sample to then not count as high entropy.
 */
#include "realtime/ransomware_sample.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/case_name.h"

namespace talvo {
namespace {

// Every byte value `repeat` times: entropy 8.0.
std::vector<unsigned char> uniform(std::size_t repeat) {
  std::vector<unsigned char> bytes;
  for (std::size_t i = 0; i < repeat; ++i) {
    for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<unsigned char>(value));
  }
  return bytes;
}

// Returns 2048 bytes at entropy 8.0 with `head` copied in at `offset`; the head must fit inside
// those 2048 bytes.
std::vector<unsigned char> with_head(std::string_view head, std::size_t offset = 0) {
  std::vector<unsigned char> bytes = uniform(8);
  std::copy(head.begin(), head.end(), bytes.begin() + static_cast<long>(offset));
  return bytes;
}

TEST(ByteEntropyTest, KnownValues) {
  EXPECT_DOUBLE_EQ(byte_entropy(uniform(4)), 8.0);
  EXPECT_DOUBLE_EQ(byte_entropy(std::vector<unsigned char>(2048, 'a')), 0.0);
  std::vector<unsigned char> two(2048, 'a');
  std::fill(two.begin(), two.begin() + 1024, 'b');
  // Two values with 1024 bytes each: two equal shares give log2(2) = 1.0.
  EXPECT_DOUBLE_EQ(byte_entropy(two), 1.0);
}

TEST(HighEntropySampleTest, SizeLimits) {
  std::vector<unsigned char> short_sample = uniform(4);
  // 4 × 256 − 1 leaves 1,023 bytes, one short of the size that counts.
  short_sample.pop_back();
  EXPECT_FALSE(is_high_entropy_sample(short_sample)) << "1,023 bytes never count";
  EXPECT_TRUE(is_high_entropy_sample(uniform(4))) << "1,024 bytes at 8.0 count";
  // 4096 bytes meet the size limit, but a single value has entropy 0.
  EXPECT_FALSE(is_high_entropy_sample(std::vector<unsigned char>(4096, 'x')));
}

TEST(HighEntropySampleTest, ThresholdSeparatesDenseFromPlain) {
  // 192 values of equal share: log2(192) ≈ 7.585, below; 195 values: ≈ 7.607.
  for (const auto& [values, counts] : {std::pair{192, false}, std::pair{195, true}}) {
    // Eight rounds make 1,536 or 1,560 bytes, above the size limit, so only the entropy decides.
    std::vector<unsigned char> bytes;
    for (int round = 0; round < 8; ++round) {
      for (int value = 0; value < values; ++value)
        bytes.push_back(static_cast<unsigned char>(value));
    }
    EXPECT_EQ(is_high_entropy_sample(bytes), counts) << values;
  }
}

// One signature case: the test name, the signature bytes, where they start, and the verdict the
// test expects.
struct DenseCase {
  std::string name;
  std::string head;
  std::size_t offset;
  bool dense;
};

class DenseTypeTest : public testing::TestWithParam<DenseCase> {};

TEST_P(DenseTypeTest, SignatureDecides) {
  const auto bytes = with_head(GetParam().head, GetParam().offset);
  EXPECT_EQ(is_dense_file_type(bytes), GetParam().dense);
  // Only the signature changes between cases, so the verdict here follows the dense check alone.
  EXPECT_EQ(is_high_entropy_sample(bytes), !GetParam().dense);
}

using namespace std::string_literals;
INSTANTIATE_TEST_SUITE_P(
    Signatures, DenseTypeTest,
    testing::Values(
        DenseCase{"Zip", "PK", 0, true}, DenseCase{"Pdf", "%PDF", 0, true},
        DenseCase{"Jpeg", "\xFF\xD8\xFF", 0, true}, DenseCase{"Png", "\x89PNG", 0, true},
        DenseCase{"SevenZip", "7z\xBC\xAF", 0, true},
        DenseCase{"Xz",
                  "\xFD"
                  "7zXZ",
                  0, true},
        DenseCase{"Zstd", "\x28\xB5\x2F\xFD", 0, true}, DenseCase{"TiffLittle", "II*\0"s, 0, true},
        DenseCase{"TiffBig", "MM\0*"s, 0, true}, DenseCase{"Sqlite", "SQLite format", 0, true},
        DenseCase{"Pem", "-----BEGIN", 0, true}, DenseCase{"Mpeg", "\xFF\xF2", 0, true},
        DenseCase{"IsoMediaAtFour", "ftyp", 4, true}, DenseCase{"IsoMediaAtZero", "ftyp", 0, false},
        DenseCase{"PkLater", "PK", 1, false}, DenseCase{"PemCut", "-----BEGI", 0, false}),
    test::CaseName{});

}  // namespace
}  // namespace talvo
