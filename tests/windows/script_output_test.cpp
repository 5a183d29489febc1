/*
 * Checks two splitters: output_lines cuts at each line feed and drops one carriage return just
 * before it, and split_at cuts at every separator match, scanning from the left.
 */
#include "windows/script_output.h"

#include <gtest/gtest.h>

namespace talvo::windows {
namespace {

using Pieces = std::vector<std::string_view>;

TEST(OutputLines, CutAtLineFeedsAndDropTheCarriageReturnBeforeOne) {
  EXPECT_EQ(output_lines("a\r\nb\n\r\nc\rd"), (Pieces{"a", "b", "", "c\rd"}));
  EXPECT_EQ(output_lines("a\r\n"), (Pieces{"a", ""}));
  EXPECT_EQ(output_lines(""), (Pieces{""}));
}

TEST(SplitAt, CutsAtEveryOccurrenceFromTheLeft) {
  EXPECT_EQ(split_at("a||b||||c", "||"), (Pieces{"a", "b", "", "c"}));
  // Matches never overlap, so the first two bars of "|||" form the separator and the third stays
  // in "|b".
  EXPECT_EQ(split_at("a|||b", "||"), (Pieces{"a", "|b"}));
  EXPECT_EQ(split_at("|", "|"), (Pieces{"", ""}));
  EXPECT_EQ(split_at("abc", "|"), (Pieces{"abc"}));
}

}  // namespace
}  // namespace talvo::windows
