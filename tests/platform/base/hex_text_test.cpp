/*
 * Checks lowercase hex: to_hex_lower writes two digits per byte, high nibble first, for a byte
 * vector or a string of raw bytes, and from_hex_lower reads only that form back.
 */
#include "platform/base/hex_text.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace talvo::platform {
namespace {

TEST(ToHexLower, TwoZeroPaddedDigitsPerByteHighNibbleFirst) {
  const std::vector<std::uint8_t> bytes = {0x00, 0x0a, 0xa0, 0xff, 0x12};
  // 0x0a gives "0a" and 0xa0 gives "a0", so digit order and zero padding both show.
  EXPECT_EQ(to_hex_lower(bytes), "000aa0ff12");
  EXPECT_EQ(to_hex_lower(std::vector<std::uint8_t>{}), "");
  EXPECT_EQ(to_hex_lower(std::string_view("caf\xff", 4)), "636166ff");
}

TEST(FromHexLower, ReadsOnlyWhatToHexLowerWrites) {
  EXPECT_EQ(from_hex_lower("636166ff"), std::string("caf\xff", 4));
  EXPECT_EQ(from_hex_lower(""), "");
  // Upper-case digits, an odd digit count and non-hex characters give nullopt, while an empty
  // input gives an empty string.
  EXPECT_EQ(from_hex_lower("ABCD"), std::nullopt);
  EXPECT_EQ(from_hex_lower("abc"), std::nullopt);
  EXPECT_EQ(from_hex_lower("zz"), std::nullopt);
}

}  // namespace
}  // namespace talvo::platform
