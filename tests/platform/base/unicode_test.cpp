/*
 * Checks the text helpers: replacement of invalid UTF-8 and the validity test that agrees with it,
 * full Unicode lower-casing, trimming by the White_Space property, and ASCII-only case folding.
 */
#include "platform/base/unicode.h"

#include <gtest/gtest.h>

#include "kit/case_name.h"

namespace talvo::platform {
namespace {

struct Utf8Case {
  const char* name;
  std::string bytes;
  // Expected output once each invalid part is replaced by the three-byte replacement sequence seen
  // in latin1_byte.
  std::string replaced;
};

void PrintTo(const Utf8Case& c, std::ostream* out) {
  *out << c.name;
}

class ReplaceInvalidUtf8 : public testing::TestWithParam<Utf8Case> {};

TEST_P(ReplaceInvalidUtf8, ReplacesEachMaximalInvalidPart) {
  const Utf8Case& c = GetParam();
  EXPECT_EQ(replace_invalid_utf8(c.bytes), c.replaced);
  // Valid exactly when replacing changed nothing, which ties the two functions to one definition.
  EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.replaced);
}

// A lead byte with a fitting continuation but cut short becomes one replacement: in
// truncated_three, two bytes give one replacement and 'z' is kept. Bytes that can never begin a
// valid form are replaced one by one: overlong gives two, surrogate three, above_max four.
INSTANTIATE_TEST_SUITE_P(
    Table, ReplaceInvalidUtf8,
    testing::Values(Utf8Case{"ascii", "abc", "abc"},
                    Utf8Case{"accent", "\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
                    Utf8Case{"emoji", "\xF0\x9F\x9B\xA1", "\xF0\x9F\x9B\xA1"},
                    Utf8Case{"latin1_byte", "caf\xE9", "caf\xEF\xBF\xBD"},
                    Utf8Case{"truncated_three", "a\xE2\x82z", "a\xEF\xBF\xBDz"},
                    Utf8Case{"overlong", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
                    Utf8Case{"surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
                    Utf8Case{"above_max", "\xF4\x90\x80\x80",
                             "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
                    Utf8Case{"lone_continuation", "\x80", "\xEF\xBF\xBD"}),
    test::CaseName());

// Full mapping means a letter may lower to more than one code point, and a word-final capital
// sigma lowers to the final form.
TEST(UnicodeLowerCase, UsesFullMappingIncludingFinalSigma) {
  EXPECT_EQ(to_lower_unicode("C:\\Users\\ÄPFEL"), "c:\\users\\äpfel");
  EXPECT_EQ(to_lower_unicode("ΟΔΟΣ"), "οδος");
  EXPECT_EQ(to_lower_unicode("İ"), "i\xCC\x87");  // one upper-case letter, two lower-case
}

TEST(UnicodeWhiteSpace, TrimsEveryWhiteSpaceCodePoint) {
  // Non-breaking, em and ideographic spaces are White_Space and are trimmed along with tab, CR and
  // LF.
  EXPECT_EQ(trim_white_space(" \t\n\u00A0\u2003x y\u3000\r\n"), "x y");
  EXPECT_EQ(trim_white_space("\u200Bx"), "\u200Bx");  // zero-width space is not White_Space
  EXPECT_EQ(trim_trailing_white_space(" x\u00A0\n\u3000\r\n"), " x");
  EXPECT_EQ(trim_trailing_white_space("x\xC2"), "x\xC2");  // a cut sequence stops the trim
  EXPECT_TRUE(is_blank(""));
  // Line separator and next line are White_Space too, so this text is blank.
  EXPECT_TRUE(is_blank(" \u2028\u0085"));
  EXPECT_FALSE(is_blank(" . "));
}

TEST(AsciiCase, FoldsOnlyAsciiLetters) {
  EXPECT_TRUE(equals_ignore_ascii_case("C:\\Temp", "c:\\TEMP"));
  EXPECT_FALSE(equals_ignore_ascii_case("Äpfel", "äpfel"));
  // Only A to Z change; É stays upper case.
  EXPECT_EQ(to_lower_ascii("ÉTÉ Abc"), "ÉtÉ abc");
}

}  // namespace
}  // namespace talvo::platform
