/*
 * Checks the French number formatting in `french/figures.h` against rows of a JSON table read from
 * `TALVO_NUMBER_FORMS`. Each row holds the arguments followed by the expected text. Two further
 * tests fix the largest size and the clamping of the decimal count.
 */
#include "french/figures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

namespace talvo::french {
namespace {

// The page's tests read the same table: the two sides write one form.
const nlohmann::json& number_forms() {
  // Static, so the file is parsed once per test binary; a file that is missing or malformed makes
  // the parse throw.
  static const nlohmann::json forms = nlohmann::json::parse(std::ifstream(TALVO_NUMBER_FORMS));
  return forms;
}

TEST(FrenchFigures, CountsAgreeAndGroup) {
  for (const auto& line : number_forms().at("counts")) {
    EXPECT_EQ(counted(line[0].get<std::uint64_t>(), "fichier", "fichiers"), line[1]) << line;
  }
}

TEST(FrenchFigures, DecimalsTakeACommaAndRoundHalvesAwayFromZero) {
  for (const auto& line : number_forms().at("decimals")) {
    EXPECT_EQ(decimal_comma(line[0].get<double>(), line[1].get<int>()), line[2]) << line;
  }
}

TEST(FrenchFigures, SizesTakeTheUnitThatShowsAFigure) {
  for (const auto& line : number_forms().at("sizes")) {
    EXPECT_EQ(byte_size(line[0].get<std::uint64_t>()), line[1]) << line;
  }
}

TEST(FrenchFigures, FreedSizesAgreeWithTheFigureShown) {
  for (const auto& line : number_forms().at("freed")) {
    EXPECT_EQ(freed(line[0].get<std::uint64_t>()), line[1]) << line;
  }
}

TEST(FrenchFigures, TheLargestSizeReadsInTerabytes) {
  // UINT64_MAX is 18 446 744 073 709 551 615 bytes. Divided by 10^12 that is 18 446 744.07, shown
  // with narrow no-break spaces between groups, a comma and one decimal.
  EXPECT_EQ(byte_size(UINT64_MAX), "18\u202F446\u202F744,1 To");
}

TEST(FrenchFigures, DecimalsOutsideTheKeptRangeAreClamped) {
  // A count of 9 decimals is cut to 4, giving "1,2346", and -1 is raised to 0, so 1.5 rounds half
  // away from zero to "2".
  EXPECT_EQ(decimal_comma(1.23456789, 9), "1,2346");
  EXPECT_EQ(decimal_comma(1.5, -1), "2");
}

}  // namespace
}  // namespace talvo::french
