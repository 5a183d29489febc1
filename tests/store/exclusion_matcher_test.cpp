/*
 * Checks ExclusionMatcher: an exclusion covers a path equal to it or lying below it at a
 * separator, compared byte by byte after case folding, and each answer can be asked again. The
 * rows cover a trailing slash, doubled slashes, the root, an empty or relative exclusion, ASCII
 * and Unicode folding, and names that are not valid UTF-8.
 */
#include "store/exclusion_matcher.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/case_name.h"

namespace talvo {
namespace {

struct MatchCase {
  const char* name;
  std::vector<std::string> exclusions;
  std::string path;
  bool excluded;
};

void PrintTo(const MatchCase& c, std::ostream* out) {
  *out << c.name;
}

class PreparedExclusions : public testing::TestWithParam<MatchCase> {};

TEST_P(PreparedExclusions, CoverThePathAndWhatLiesBelowByItsRealBytes) {
  const ExclusionMatcher matcher(GetParam().exclusions);
  EXPECT_EQ(matcher.excludes(GetParam().path), GetParam().excluded);
  // Asking again gives the same answer: nothing is used up.
  EXPECT_EQ(matcher.excludes(GetParam().path), GetParam().excluded);
}

// A lone 0xC3 is not é, while valid letters next to invalid bytes are still folded, as /ÄPFEL/
// followed by 0xFE 0xFF shows; İ matches i followed by a combining dot, and an exclusion naming a
// file does not cover a longer name.
INSTANTIATE_TEST_SUITE_P(
    Table, PreparedExclusions,
    testing::Values(
        MatchCase{"no_exclusions", {}, "/home/bob", false},
        MatchCase{"the_folder_itself", {"/home/bob"}, "/home/bob", true},
        MatchCase{"deep_below", {"/home/bob"}, "/home/bob/a/b/c", true},
        MatchCase{"longer_name_not_covered", {"/home/bob"}, "/home/bobby/x", false},
        MatchCase{"parent_not_covered", {"/home/bob"}, "/home", false},
        MatchCase{"slashed_covers_below", {"/home/bob/"}, "/home/bob/x", true},
        MatchCase{"slashed_covers_itself", {"/home/bob/"}, "/home/bob/", true},
        MatchCase{"slashed_not_without_slash", {"/home/bob/"}, "/home/bob", false},
        MatchCase{"slashed_not_longer_name", {"/home/bob/"}, "/home/bobby", false},
        MatchCase{"double_slash_kept_as_written", {"/a//"}, "/a//b", true},
        MatchCase{"root_covers_everything", {"/"}, "/etc/hosts", true},
        MatchCase{"empty_exclusion_covers_nothing", {""}, "/etc/hosts", false},
        MatchCase{"relative_exclusion", {"data"}, "data/x", true},
        MatchCase{"ascii_case_ignored", {"/Home/BOB"}, "/home/bob/x", true},
        MatchCase{"unicode_case_ignored", {"/data/Äpfel"}, "/DATA/äPFEL/x", true},
        MatchCase{"final_sigma", {"/ΟΔΟΣ"}, "/οδος/x", true},
        MatchCase{"dotted_capital_i", {"/İ"}, "/i\u0307/x", true},
        MatchCase{"later_exclusion_matches", {"/a", "/b", "/c"}, "/c/d", true},
        MatchCase{"file_is_no_folder", {"/a/file.txt"}, "/a/file.txt.bak", false},
        MatchCase{"invalid_bytes_below_an_exclusion", {"/Data"}, "/data/\xFF.bin", true},
        MatchCase{"case_folded_beside_invalid_bytes", {"/äpfel"}, "/ÄPFEL/\xFE\xFFX", true},
        // A name that is not UTF-8 is not its display text: excluding the
        // one never excludes the other.
        MatchCase{"display_text_is_not_the_name", {"/d/caf\uFFFD"}, "/d/caf\xE9/x", false},
        MatchCase{"display_text_names_its_own_file", {"/d/caf\uFFFD"}, "/d/caf\uFFFD/x", true},
        MatchCase{"truncated_sequence_kept", {"/d/\u00E9"}, "/d/\xC3", false}),
    test::CaseName());

// Twenty thousand exclusions differing only in their number: the first and the last are both found
// through different case, while a number past the list and the shared parent folder are not.
TEST(PreparedExclusionsLongList, AnyOfManyExclusionsIsFound) {
  std::vector<std::string> list;
  for (int i = 0; i < 20000; ++i) list.push_back("/Ailleurs/Éléments-" + std::to_string(i));
  const ExclusionMatcher matcher(list);
  EXPECT_TRUE(matcher.excludes("/ailleurs/éléments-19999/fichier"));
  EXPECT_TRUE(matcher.excludes("/AILLEURS/ÉLÉMENTS-0"));
  EXPECT_FALSE(matcher.excludes("/ailleurs/éléments-20000/fichier"));
  EXPECT_FALSE(matcher.excludes("/ailleurs"));
}

}  // namespace
}  // namespace talvo
