/*
 * Tests the small text helpers used to parse /proc files, mostly as tables of named cases.
 * key_value must match the key before the first colon exactly and return the first such line's
 * trimmed value. split_blanks must split on any run of blanks, and split_list must keep empty
 * items. text_lines must drop each line end. whole_number must accept only a token that is
 * entirely one in-range number.
 */
#include "platform/proc/proc_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kit/case_name.h"

namespace talvo::platform {
namespace {

// One row of the key_value table. value is nullopt where no line carries the key, and an empty
// string where the key is present with nothing after its colon.
struct KeyCase {
  std::string name;
  std::string text;
  std::string key;
  std::optional<std::string> value;
};

// gtest calls this overload to print a parameter, so a failing row is shown by its name rather
// than by its raw text.
void PrintTo(const KeyCase& c, std::ostream* out) {
  *out << c.name;
}

class KeyValues : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyValues, SplitAtTheFirstColonAndTrim) {
  const std::optional<std::string_view> value = key_value(GetParam().text, GetParam().key);
  // Presence is compared first and stops the test on a mismatch, so the dereference of both
  // optionals below only runs when both hold a value.
  ASSERT_EQ(value.has_value(), GetParam().value.has_value());
  if (value) {
    EXPECT_EQ(*value, *GetParam().value);
  }
}

// Lines as /proc/<pid>/status prints them: a tab after the colon, tabs between ids.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyValues,
    testing::Values(KeyCase{"Tabs", "Name:\tbash\nUid:\t1000\t1000\t1000\t1000\n", "Uid",
                            "1000\t1000\t1000\t1000"},
                    KeyCase{"Spaces", "MemTotal:       16318412 kB\n", "MemTotal", "16318412 kB"},
                    KeyCase{"CrLf", "a: 1\r\nb: 2\r\n", "b", "2"},
                    KeyCase{"NoFinalNewline", "a: 1\nb: 2", "b", "2"},
                    KeyCase{"ColonInValue", "k: a:b\n", "k", "a:b"},
                    KeyCase{"FirstOfTwo", "k: 1\nk: 2\n", "k", "1"},
                    KeyCase{"PrefixIsNotTheKey", "Uidx:\t5\n", "Uid", std::nullopt},
                    KeyCase{"Missing", "Name:\tbash\n", "Uid", std::nullopt},
                    KeyCase{"Empty", "", "Uid", std::nullopt},
                    KeyCase{"EmptyValue", "k:\n", "k", ""}),
    test::CaseName());

// Spaces, tabs, CR and LF all separate, and runs of them count as one separator. Leading and
// trailing blanks give no empty tokens, so an all-blank text gives none.
TEST(SplitBlanks, EveryBlankSeparates) {
  const std::vector<std::string_view> expected{"a", "b", "c", "d", "e"};
  EXPECT_EQ(split_blanks(" a\tb\r\nc  \t d\ne\n"), expected);
  EXPECT_TRUE(split_blanks(" \t\r\n").empty());
}

TEST(SplitList, KeepsEveryItemEmptyOnesIncluded) {
  EXPECT_EQ(split_list("rw,,relatime,", ','),
            (std::vector<std::string_view>{"rw", "", "relatime", ""}));
  // An empty text still yields one empty item, unlike text_lines, which gives no line for an empty
  // text.
  EXPECT_EQ(split_list("8:17", ':'), (std::vector<std::string_view>{"8", "17"}));
  EXPECT_EQ(split_list("", ','), (std::vector<std::string_view>{""}));
}

TEST(TextLines, DropLineEndsAndKeepALastLine) {
  const std::vector<std::string_view> expected{"a", "", "b", "c"};
  // The "\n\r\n" pair gives the empty second line, and the final "c" is kept even without a
  // newline after it.
  EXPECT_EQ(text_lines("a\n\r\nb\r\nc"), expected);
  EXPECT_TRUE(text_lines("").empty());
}

TEST(WholeNumber, UsesTheWholeToken) {
  EXPECT_EQ(whole_number<std::uint32_t>("1000"), 1000u);
  EXPECT_EQ(whole_number<std::uint32_t>("ff", 16), 255u);
  // The trailing tab makes the token more than a number, so it fails rather than parsing as 1000.
  EXPECT_EQ(whole_number<std::uint32_t>("1000\t"), std::nullopt);
  EXPECT_EQ(whole_number<std::uint32_t>("12kB"), std::nullopt);
  EXPECT_EQ(whole_number<std::uint32_t>(""), std::nullopt);
  // 256 is past uint8_t's range of 0 to 255, so overflow gives nullopt instead of wrapping to 0.
  EXPECT_EQ(whole_number<std::uint8_t>("256"), std::nullopt);
  EXPECT_EQ(whole_number<std::uint32_t>("-1"), std::nullopt);
}

}  // namespace
}  // namespace talvo::platform
