/*
 * Checks decode_record, which fills a struct from a JSON object by key or from a JSON array by
 * position. It works through a table of FieldSpec entries, each binding a field name to a member
 * with into(). preferences_from_json shows the usual steps: set the defaults, bind the fields,
 * decode, then return the struct or the decoder's text. The cases fix that text word for word and
 * also check the read_ integer helpers.
 */
#include "store/record_decoder.h"

#include "store/strict_reader.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

// A record with defaults, shaped like the settings, to check the error texts
// that reach the page.
struct Preferences {
  bool notifications = true;
  std::string priority = "normal";
  std::uint32_t days = 30;
  std::vector<std::string> exclusions;
};

// The table binds the members of this local struct, so decode_record writes straight into
// preferences, and any field the input lacks keeps its initialiser.
std::expected<Preferences, std::string> preferences_from_json(const Json& value) {
  Preferences preferences;
  const FieldSpec fields[] = {
      {"notifications", into(preferences.notifications)},
      {"priority", into(preferences.priority)},
      {"days", into(preferences.days)},
      {"exclusions", into(preferences.exclusions)},
  };
  // keep_defaults leaves a member as initialised when its key is absent or the array is short.
  // "Settings" is the struct name quoted in the error texts.
  if (auto decoded = decode_record(value, "Settings", fields, MissingFields::keep_defaults);
      !decoded) {
    return std::unexpected(decoded.error());
  }
  return preferences;
}

struct ErrorCase {
  const char* json;
  const char* error;
};

TEST(RecordDecoder, ErrorTextsNameWhatWasFoundAndExpected) {
  const ErrorCase cases[] = {
      {R"({"notifications":"yes"})", R"(invalid type: string "yes", expected a boolean)"},
      {R"({"notifications":null})", "invalid type: null, expected a boolean"},
      {R"({"priority":true})", "invalid type: boolean `true`, expected a string"},
      {R"({"priority":[]})", "invalid type: sequence, expected a string"},
      {R"({"days":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"days":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"days":2.5})", "invalid type: floating point `2.5`, expected u32"},
      {R"({"days":1.0})", "invalid type: floating point `1.0`, expected u32"},
      {R"({"days":"3"})", R"(invalid type: string "3", expected u32)"},
      {R"({"exclusions":"C:\\"})", R"(invalid type: string "C:\\", expected a sequence)"},
      {R"({"exclusions":[1]})", "invalid type: integer `1`, expected a string"},
      {R"({"exclusions":{}})", "invalid type: map, expected a sequence"},
      {R"("text")", R"(invalid type: string "text", expected struct Settings)"},
      {"null", "invalid type: null, expected struct Settings"},
      {"[true,\"a\",1,[],5]", "invalid length 5, expected fewer elements in array"},
      {R"({"days":1,"days":2})", "duplicate field `days`"},
  };
  for (const ErrorCase& c : cases) {
    // parse_strict_json keeps a repeated key for the decoder to report, and .value() requires each
    // case text to be well-formed JSON. An out-of-range integer is an invalid value, while any
    // float, even 1.0, is an invalid type for u32. Five elements are one more than the four
    // fields.
    const auto decoded = preferences_from_json(parse_strict_json(c.json).value());
    ASSERT_FALSE(decoded) << c.json;
    EXPECT_EQ(decoded.error(), c.error) << c.json;
  }
}

// The unknown key "other" is skipped. The two-element array fills notifications and priority in
// field order and leaves days at 30.
TEST(RecordDecoder, DefaultsFillWhatIsMissing) {
  const auto from_object = preferences_from_json(Json::parse(R"({"days":400,"other":1})"));
  ASSERT_TRUE(from_object);
  EXPECT_EQ(from_object->days, 400u);
  EXPECT_TRUE(from_object->notifications);
  EXPECT_EQ(from_object->priority, "normal");

  const auto from_array = preferences_from_json(Json::parse(R"([false,"low"])"));
  ASSERT_TRUE(from_array);
  EXPECT_FALSE(from_array->notifications);
  EXPECT_EQ(from_array->priority, "low");
  EXPECT_EQ(from_array->days, 30u);
}

// The true third member marks count as optional, so an absent key writes nullopt over the earlier
// 9. With MissingFields::fail, a missing title is an error, and an array must hold both fields.
TEST(RecordDecoder, OptionalFieldsReadAbsenceAsNull) {
  std::optional<std::uint64_t> count = 9;
  std::string title;
  const FieldSpec fields[] = {{"title", into(title)}, {"count", into(count), true}};
  ASSERT_TRUE(
      decode_record(Json::parse(R"({"title":"t"})"), "HistoryEvent", fields, MissingFields::fail));
  EXPECT_EQ(count, std::nullopt);
  ASSERT_TRUE(decode_record(Json::parse(R"({"title":"t","count":4})"), "HistoryEvent", fields,
                            MissingFields::fail));
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(
      decode_record(Json::parse(R"({"count":4})"), "HistoryEvent", fields, MissingFields::fail)
          .error(),
      "missing field `title`");
  EXPECT_EQ(
      decode_record(Json::parse("[\"t\"]"), "HistoryEvent", fields, MissingFields::fail).error(),
      "invalid length 1, expected struct HistoryEvent with 2 elements");
}

// The unsigned readers accept a signed Json integer only when it is not negative.
// 9223372036854775808 is 2^63, one past the largest i64, so read_i64 refuses it.
TEST(RecordDecoder, SignedLibraryIntegersCountWhenNotNegative) {
  // Values built in code (not parsed) are stored as signed integers.
  EXPECT_EQ(read_u64(Json(5)).value(), 5u);
  EXPECT_EQ(read_u32(Json(7)).value(), 7u);
  EXPECT_FALSE(read_u64(Json(-5)));
  EXPECT_EQ(read_i64(Json::parse("-5")).value(), -5);
  EXPECT_FALSE(read_i64(Json::parse("9223372036854775808")));
}

}  // namespace
}  // namespace talvo
