/*
 * Tests the strict JSON reader and the record decoding built on it, using a three-counter record
 * shaped like the statistics store. Each table text is read two ways: by parse_strict_json then
 * decode_record, and by parse_store_record with a field shape then the same decode. Both ways must
 * give the same record, or both give nothing. Further tests pin the nesting limit, the float
 * reading of minus zero and exponents, and that repeated keys survive parsing. They also check how
 * read_store falls back to a given empty value, and that read_list fails a whole list on one bad
 * element.
 */
#include "store/strict_reader.h"

#include <cmath>

#include <gtest/gtest.h>

#include "kit/case_name.h"

#include "kit/temp_folder.h"
#include "store/record_decoder.h"
#include "store/store_reader.h"

namespace talvo {
namespace {

// A three-field record shaped like the statistics store.
struct Counters {
  // The zero defaults make Counters{} the empty value that read_store falls back to in the tests
  // below.
  std::uint64_t files = 0;
  std::uint64_t threats = 0;
  std::uint64_t last = 0;
  bool operator==(const Counters&) const = default;
};

// Decodes an object by key, or a three-element array by position as the array_form row shows.
// MissingFields::fail turns an absent field into an error, and the decoder's error is passed up
// unchanged.
std::expected<Counters, std::string> counters_from_json(const Json& value) {
  Counters counters;
  // The into() bindings point at the members of counters, so decode_record fills it in place. The
  // array form follows this listing order.
  const FieldSpec fields[] = {
      {"files_scanned", into(counters.files)},
      {"threats_blocked", into(counters.threats)},
      {"last_scan_epoch", into(counters.last)},
  };
  if (auto decoded = decode_record(value, "Stats", fields, MissingFields::fail); !decoded) {
    return std::unexpected(decoded.error());
  }
  return counters;
}

// Folds both failures, parse and decode, into nullopt, so a table row only says whether a record
// comes out.
std::optional<Counters> read_counters(std::string_view text) {
  const auto value = parse_strict_json(text);
  if (!value) return std::nullopt;
  const auto counters = counters_from_json(*value);
  if (!counters) return std::nullopt;
  return *counters;
}

// Builds depth opening brackets followed by depth closing ones; depth 3 gives "[[[]]]".
std::string nested_arrays(int depth) {
  return std::string(static_cast<std::size_t>(depth), '[') +
         std::string(static_cast<std::size_t>(depth), ']');
}

struct ReadCase {
  const char* name;
  std::string text;
  std::optional<Counters> expected;
};

void PrintTo(const ReadCase& c, std::ostream* out) {
  *out << c.name;
}

class StoreReading : public testing::TestWithParam<ReadCase> {};

TEST_P(StoreReading, AcceptsExactlyWhatTheStoresAccept) {
  EXPECT_EQ(read_counters(GetParam().text), GetParam().expected);
}

// The store reader that builds only the record's fields decides the same.
TEST_P(StoreReading, RecordReaderAgrees) {
  // The names of the fields this record needs, in the same order as counters_from_json.
  constexpr FieldShape kShape[] = {{"files_scanned"}, {"threats_blocked"}, {"last_scan_epoch"}};
  std::optional<Counters> read;
  // A text this reader refuses counts as absent, the same as one that fails to decode.
  if (const auto value = parse_store_record(GetParam().text, kShape)) {
    if (const auto counters = counters_from_json(*value)) read = *counters;
  }
  EXPECT_EQ(read, GetParam().expected);
}

const Counters kOneTwoThree{1, 2, 3};
const std::string kPlain = R"({"files_scanned":1,"threats_blocked":2,"last_scan_epoch":3})";

// Only space, tab, carriage return and newline may surround the value. A form feed, a second
// value, or anything after a NUL fails the whole text. An unknown key may repeat, but a known
// field given twice is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, StoreReading,
    testing::Values(
        ReadCase{"plain", kPlain, kOneTwoThree},
        ReadCase{"any_key_order", R"({"last_scan_epoch":3,"files_scanned":1,"threats_blocked":2})",
                 kOneTwoThree},
        ReadCase{"whitespace_around", " \t\r\n" + kPlain + "\n\r\t ", kOneTwoThree},
        ReadCase{"byte_order_mark", "\xEF\xBB\xBF" + kPlain, std::nullopt},
        ReadCase{"trailing_text", kPlain + "x", std::nullopt},
        ReadCase{"second_value", kPlain + "{}", std::nullopt},
        ReadCase{"trailing_form_feed", kPlain + "\f", std::nullopt},
        // The library stops reading at a NUL byte: what follows must not pass.
        ReadCase{"nul_then_text", kPlain + std::string(1, '\0') + "x", std::nullopt},
        ReadCase{"trailing_nul", kPlain + std::string(1, '\0'), std::nullopt},
        ReadCase{"nul_inside_value", std::string("[1,2\0,3]", 8), std::nullopt},
        ReadCase{
            "extra_key_skipped",
            R"({"files_scanned":1,"x":[1,{"y":null}],"threats_blocked":2,"last_scan_epoch":3})",
            kOneTwoThree},
        ReadCase{"unknown_key_twice",
                 R"({"x":1,"files_scanned":1,"x":2,"threats_blocked":2,"last_scan_epoch":3})",
                 kOneTwoThree},
        ReadCase{"duplicate_field",
                 R"({"files_scanned":1,"files_scanned":1,"threats_blocked":2,"last_scan_epoch":3})",
                 std::nullopt},
        ReadCase{"missing_field", R"({"files_scanned":1,"last_scan_epoch":3})", std::nullopt},
        ReadCase{"negative", R"({"files_scanned":-1,"threats_blocked":2,"last_scan_epoch":3})",
                 std::nullopt},
        ReadCase{"fraction", R"({"files_scanned":1.0,"threats_blocked":2,"last_scan_epoch":3})",
                 std::nullopt},
        ReadCase{"exponent", R"({"files_scanned":1e2,"threats_blocked":2,"last_scan_epoch":3})",
                 std::nullopt},
        ReadCase{
            "above_u64",
            R"({"files_scanned":18446744073709551616,"threats_blocked":2,"last_scan_epoch":3})",
            std::nullopt},
        ReadCase{
            "max_u64",
            R"({"files_scanned":18446744073709551615,"threats_blocked":2,"last_scan_epoch":3})",
            Counters{18446744073709551615u, 2, 3}},
        ReadCase{"string_for_number",
                 R"({"files_scanned":"1","threats_blocked":2,"last_scan_epoch":3})", std::nullopt},
        ReadCase{"array_form", "[1,2,3]", kOneTwoThree},
        ReadCase{"array_too_short", "[1,2]", std::nullopt},
        ReadCase{"array_too_long", "[1,2,3,4]", std::nullopt},
        ReadCase{"not_a_record", "12", std::nullopt}, ReadCase{"empty_text", "", std::nullopt}),
    test::CaseName());

// Depth 127 passes and 128 fails, whether the innermost array is empty or holds a number. Depth
// 100000 checks that a very deep input is refused.
TEST(StrictParse, NestingOf127IsAcceptedAnd128Refused) {
  EXPECT_TRUE(parse_strict_json(nested_arrays(127)));
  EXPECT_FALSE(parse_strict_json(nested_arrays(128)));
  EXPECT_FALSE(parse_strict_json(nested_arrays(100000)));
  EXPECT_FALSE(parse_strict_json(std::string(128, '[').append("1").append(128, ']')));
}

struct NumberCase {
  const char* text;
  double value;
};

TEST(StrictParse, MinusZeroKeepsItsSignAndExponentsStayNumbers) {
  // -0 is read as the float -0.0 so that no unsigned field takes it; a minus
  // sign in an exponent is no such number.
  const NumberCase cases[] = {{"-0", -0.0},  {"-0e-0", -0.0}, {"1e-0", 1.0},
                              {"5e-0", 5.0}, {"2E-0", 2.0},   {"-3e-00", -3.0}};
  // EXPECT_EQ cannot tell -0.0 from 0.0, so signbit is compared as well.
  for (const NumberCase& c : cases) {
    const auto value = parse_strict_json(c.text);
    ASSERT_TRUE(value) << c.text << ": " << value.error();
    ASSERT_TRUE(value->is_number_float()) << c.text;
    EXPECT_EQ(value->get<double>(), c.value) << c.text;
    EXPECT_EQ(std::signbit(value->get<double>()), std::signbit(c.value)) << c.text;
  }
  // Writing back keeps the float form: 1e-0 comes out as 1.0, and both minus zeros come out as
  // -0.0.
  EXPECT_EQ(to_compact_json(parse_strict_json("[1e-0,-0,{\"a\":-0e-0}]").value()),
            R"([1.0,-0.0,{"a":-0.0}])");
}

TEST(StrictParse, RepeatedKeysStayVisibleToDecoders) {
  const Json value = parse_strict_json(R"({"a":1,"a":2})").value();
  int members = 0;
  // items() walks every member, so both "a" entries must be counted; a reader that kept only the
  // last one would give 1.
  for (const auto& member : value.items()) {
    (void)member;
    ++members;
  }
  EXPECT_EQ(members, 2);
}

TEST(ReadStore, UnreadableFilesGiveTheEmptyValue) {
  test::TempFolder folder;
  const Counters empty{};
  // Every case falls back to empty: a missing file, latin1.json, broken JSON, and the folder
  // itself given as the path. Only good.json yields 1, 2, 3.
  const auto read = [&](const std::filesystem::path& path) {
    return read_store(path, counters_from_json, empty);
  };
  EXPECT_EQ(read(folder / "missing.json"), empty);
  EXPECT_EQ(read(folder.write("latin1.json", "[1,2,3]\xE9")), empty);
  EXPECT_EQ(read(folder.write("bad.json", "{")), empty);
  EXPECT_EQ(read(folder.path()), empty);
  EXPECT_EQ(read(folder.write("good.json", "[1,2,3]")), kOneTwoThree);
}

TEST(ReadStore, OneBadElementFailsAListStore) {
  // read_list needs a JSON array and decodes each element with counters_from_json. An object
  // holding an array is refused, and a two-number row fails the whole list instead of being
  // dropped.
  const auto decode_list = [](const Json& value) {
    return read_list<Counters>(value, counters_from_json);
  };
  EXPECT_EQ(decode_list(parse_strict_json("[[1,2,3],[4,5,6]]").value()).value().size(), 2u);
  EXPECT_FALSE(decode_list(parse_strict_json("[[1,2,3],[4,5]]").value()));
  EXPECT_FALSE(decode_list(parse_strict_json(R"({"a":[1,2,3]})").value()));
}

}  // namespace
}  // namespace talvo
