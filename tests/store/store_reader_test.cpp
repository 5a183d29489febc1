/*
 * Tests parse_store_record and parse_store_list, which read store text against a FieldShape list
 * and build only the fields it declares. A record may be an object keyed by field name or an array
 * by position. parse_store_list hands each record to a RecordSink in turn, stops at the first
 * error the sink returns and passes that error on. Input that no field's kind could accept ends
 * the parse before any later text is read.
 */
#include "store/store_reader.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/case_name.h"

namespace talvo {
namespace {

// "files" and "last" take the default kind, which refuses containers, while "names" must be a list
// of texts. In array form their positions are 0, 1 and 2.
constexpr FieldShape kShape[] = {{"files"}, {"names", FieldKind::texts}, {"last"}};

TEST(StoreRecordReader, BuildsOnlyTheFieldsOfTheRecord) {
  // Undeclared keys are skipped whatever they hold, including a nested "files": 9 that never
  // replaces the top-level 1.
  const auto record = parse_store_record(
      R"({"files":1,"junk":[0,[0,{"a":[0]}],{"files":9}],"names":["a","b"],"more":{"x":1}})",
      kShape);
  ASSERT_TRUE(record) << record.error();
  EXPECT_EQ(to_compact_json(*record), R"({"files":1,"names":["a","b"]})");
}

TEST(StoreRecordReader, KeepsTheArrayForm) {
  // In array form the null in the third position is kept as it is.
  const auto record = parse_store_record(R"([1,["a"],null])", kShape);
  ASSERT_TRUE(record) << record.error();
  EXPECT_EQ(to_compact_json(*record), R"([1,["a"],null])");
}

struct RefusalCase {
  const char* name;
  const char* text;
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
  *out << c.name;
}

class StoreRecordRefusals : public testing::TestWithParam<RefusalCase> {};

// What no decoder of the record could take ends the read before the rest of
// the text is built (the text after it is malformed on purpose: it is never
// reached).
TEST_P(StoreRecordRefusals, FailAtOnce) {
  // The malformed tail proves that the refusal happens before the parser reaches it.
  const std::string text = std::string(GetParam().text) + " [[[ never reached";
  EXPECT_FALSE(parse_store_record(text, kShape));
  // The same refusals hold for each record of a list store.
  EXPECT_FALSE(parse_store_list("[" + text, kShape,
                                [](const Json&) { return std::expected<void, std::string>(); }));
}

// Among the refusals: a key seen twice is refused rather than overwritten, and a fourth array
// value is refused because kShape has only three fields.
INSTANTIATE_TEST_SUITE_P(
    Table, StoreRecordRefusals,
    testing::Values(RefusalCase{"scalar_for_a_record", "0"},
                    RefusalCase{"container_for_a_scalar", R"({"files":[0)"},
                    RefusalCase{"object_for_a_list", R"({"names":{)"},
                    RefusalCase{"scalar_for_a_list", R"({"names":0)"},
                    RefusalCase{"number_in_a_list_of_texts", R"({"names":["a",0)"},
                    RefusalCase{"container_in_a_list_of_texts", R"({"names":[[)"},
                    RefusalCase{"field_given_twice", R"({"files":1,"files":)"},
                    RefusalCase{"more_values_than_fields", "[0,[],0,0"}),
    test::CaseName());

// The sink refuses the third record, so the fourth is never handed over and the trailing " [[[" is
// never parsed.
TEST(StoreListReader, HandsEachRecordOverAndStopsAtTheFirstThatFails) {
  std::vector<std::string> seen;
  const auto parsed =
      parse_store_list(R"([{"files":1,"junk":[1,2]},[2],{"files":3},{"files":4}] [[[)", kShape,
                       [&](const Json& record) -> std::expected<void, std::string> {
                         // The record handed over already has "junk" dropped, as the first
                         // expected entry shows.
                         seen.push_back(to_compact_json(record));
                         if (seen.size() == 3) return std::unexpected("third record refused");
                         return {};
                       });
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error(), "third record refused");
  EXPECT_EQ(seen, (std::vector<std::string>{R"({"files":1})", "[2]", R"({"files":3})"}));
}

TEST(StoreListReader, RefusesWhatIsNoListOfRecords) {
  const RecordSink accept = [](const Json&) { return std::expected<void, std::string>(); };
  // An empty list is accepted. A lone object, bare numbers as list items and the byte_order_mark
  // prefix are each refused.
  EXPECT_TRUE(parse_store_list("[]", kShape, accept));
  EXPECT_FALSE(parse_store_list(R"({"files":1})", kShape, accept));
  EXPECT_FALSE(parse_store_list("[0,0,0", kShape, accept));
  EXPECT_FALSE(parse_store_list("\xEF\xBB\xBF[]", kShape, accept));
}

}  // namespace
}  // namespace talvo
