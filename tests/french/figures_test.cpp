#include "french/figures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace talvo::french {
namespace {

const std::string kNarrow = "\u202F";

// The same table as the page's sizes: the two sides write one form.
TEST(FrenchFigures, SizesTakeTheUnitThatShowsAFigure) {
  const struct {
    std::uint64_t bytes;
    std::string text;
  } cases[] = {
      {0, "0 octet"},
      {1, "1 octet"},
      {68, "68 octets"},
      {999, "999 octets"},
      {1000, "1,0 Ko"},
      {1536, "1,5 Ko"},
      {300'000, "300,0 Ko"},
      {600'100, "600,1 Ko"},
      {999'949, "999,9 Ko"},
      {999'950, "1,0 Mo"},
      {1'048'576, "1,0 Mo"},
      {2'400'000, "2,4 Mo"},
      {999'999'999, "1,0 Go"},
      {1'000'000'000, "1,0 Go"},
      {153'000'000'000, "153,0 Go"},
      {21'000'000'000'000, "21000,0 Go"},
  };
  for (const auto& c : cases) EXPECT_EQ(byte_size(c.bytes), c.text) << c.bytes;
}

TEST(FrenchFigures, CountsAgreeAndGroupDecimalsTakeAComma) {
  EXPECT_EQ(counted(0, "fichier", "fichiers"), "0 fichier");
  EXPECT_EQ(counted(1, "fichier", "fichiers"), "1 fichier");
  EXPECT_EQ(counted(2, "fichier", "fichiers"), "2 fichiers");
  EXPECT_EQ(counted(1234, "fichier", "fichiers"), "1" + kNarrow + "234 fichiers");
  EXPECT_EQ(count(12'345'678), "12" + kNarrow + "345" + kNarrow + "678");
  EXPECT_EQ(count(999), "999");
  EXPECT_EQ(decimal_comma(7.26, 1), "7,3");
  EXPECT_EQ(decimal_comma(0.0, 1), "0,0");
  EXPECT_EQ(decimal_comma(14.64, 2), "14,64");
}

}  // namespace
}  // namespace talvo::french
