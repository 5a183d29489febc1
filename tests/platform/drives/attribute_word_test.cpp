// The hidden and system flags cleared from a FAT or NTFS attribute word.
#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "platform/drives/fat_attributes.h"

namespace talvo::platform {
namespace {

struct WordCase {
  std::string name;
  std::uint32_t word;
  std::optional<std::uint32_t> cleared;
};

class AttributeWords : public testing::TestWithParam<WordCase> {};

TEST_P(AttributeWords, LoseHiddenAndSystemOnly) {
  EXPECT_EQ(without_hidden_system(GetParam().word), GetParam().cleared);
}

// Read-only 0x1, hidden 0x2, system 0x4, folder 0x10, archive 0x20.
INSTANTIATE_TEST_SUITE_P(Words, AttributeWords,
                         testing::Values(WordCase{"HiddenOnly", 0x02, 0x00},
                                         WordCase{"SystemOnly", 0x04, 0x00},
                                         WordCase{"HiddenAndSystem", 0x06, 0x00},
                                         WordCase{"ReadOnlyAndArchiveStay", 0x27, 0x21},
                                         WordCase{"FolderStays", 0x16, 0x10},
                                         WordCase{"HighBitsStay", 0x8000'0006u, 0x8000'0000u},
                                         WordCase{"NeitherSet", 0x21, std::nullopt},
                                         WordCase{"Nothing", 0x00, std::nullopt}),
                         test::CaseName());

}  // namespace
}  // namespace talvo::platform
