/*
 * Checks the strict JSON reader's number grammar row by row. Each row gives a text and says what
 * it must become: an unsigned integer, a signed integer, a float, or a refusal, along with the
 * value read. Every row is parsed twice, first bare and then wrapped in a one-element array, so
 * each rule holds both for a whole document and for a value inside a container. Two fixture tests
 * then load a statistics store file. Valid exponent forms under a key the store does not know
 * leave the record readable, but the same form in a counter makes the load give the default
 * record.
 */
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "data_folder_fixture.h"
#include "kit/case_name.h"
#include "store/stats.h"
#include "store/strict_reader.h"

namespace talvo {
namespace {

// What the reader must make of a text: one of the three number kinds the JSON value can report, or
// no value at all.
enum class Read { unsigned_integer, signed_integer, floating, refused };

struct NumberCase {
  const char* name;
  const char* text;
  Read read;
  double value = 0;  // the number read, for every form but a refusal
};

// Lets gtest print a failing row by its name and text instead of as raw bytes.
void PrintTo(const NumberCase& c, std::ostream* out) {
  *out << c.name << " " << c.text;
}

class NumberForms : public testing::TestWithParam<NumberCase> {};

// number = [ minus ] int [ frac ] [ exp ] with int = zero / digit1-9 *DIGIT,
// frac = "." 1*DIGIT, exp = ("e" / "E") [ minus / plus ] 1*DIGIT (RFC 8259).
TEST_P(NumberForms, AcceptsEveryFormOfTheGrammarAndNothingElse) {
  const NumberCase& c = GetParam();
  // The second pass wraps the text, so "-0" becomes "[-0]". The same rule must then hold when the
  // number is followed by a bracket instead of the end of the text.
  for (const std::string& text : {std::string(c.text), "[" + std::string(c.text) + "]"}) {
    SCOPED_TRACE(text);
    const std::expected<Json, std::string> parsed = parse_strict_json(text);
    if (c.read == Read::refused) {
      EXPECT_FALSE(parsed);
      continue;
    }
    // Shows the reader's refusal message when a form that should be accepted fails to parse.
    ASSERT_TRUE(parsed) << parsed.error();
    // Both passes reach the same number: element 0 of the wrapped form, or the whole value of the
    // bare one.
    const Json& number = parsed->is_array() ? parsed->at(0) : *parsed;
    switch (c.read) {
      case Read::unsigned_integer:
        EXPECT_TRUE(number.is_number_unsigned());
        break;
      case Read::signed_integer:
        // An integer that reports unsigned does not count as a signed read, so "-7" must come out
        // as a signed integer.
        EXPECT_TRUE(number.is_number_integer() && !number.is_number_unsigned());
        break;
      // Reached only for Read::floating, since refused rows left the loop above.
      default:
        EXPECT_TRUE(number.is_number_float());
    }
    // Every kind is compared through double, so 18446744073709551615 is checked against its
    // nearest double. EXPECT_EQ treats -0.0 and 0.0 as equal, so for minus zero only the float
    // kind checked above tells it apart from 0.
    EXPECT_EQ(number.get<double>(), c.value);
  }
}

// test::CaseName turns each row's name into the test name. Refused rows leave value at 0, which is
// never compared. above_u64 is one past the largest unsigned 64-bit value and becomes a float,
// while 1e-400 underflows to 0 and is still accepted.
INSTANTIATE_TEST_SUITE_P(
    Table, NumberForms,
    testing::Values(NumberCase{"zero", "0", Read::unsigned_integer, 0},
                    NumberCase{"integer", "120", Read::unsigned_integer, 120},
                    NumberCase{"largest_u64", "18446744073709551615", Read::unsigned_integer,
                               18446744073709551615.0},
                    NumberCase{"negative", "-7", Read::signed_integer, -7},
                    NumberCase{"smallest_i64", "-9223372036854775808", Read::signed_integer,
                               -9223372036854775808.0},
                    // The sign of -0 is kept: it is read as a float and fails integer fields.
                    NumberCase{"minus_zero", "-0", Read::floating, -0.0},
                    NumberCase{"above_u64", "18446744073709551616", Read::floating,
                               18446744073709551616.0},
                    NumberCase{"fraction", "0.5", Read::floating, 0.5},
                    NumberCase{"negative_fraction", "-0.25", Read::floating, -0.25},
                    NumberCase{"whole_fraction", "1.0", Read::floating, 1},
                    NumberCase{"exponent", "1e5", Read::floating, 1e5},
                    NumberCase{"capital_exponent", "1E5", Read::floating, 1e5},
                    NumberCase{"plus_exponent", "1e+5", Read::floating, 1e5},
                    NumberCase{"minus_exponent", "25e-1", Read::floating, 2.5},
                    NumberCase{"one_e_minus_zero", "1e-0", Read::floating, 1},
                    NumberCase{"five_e_minus_zero", "5e-0", Read::floating, 5},
                    NumberCase{"minus_zero_e_minus_zero", "-0e-0", Read::floating, -0.0},
                    NumberCase{"zero_exponent", "0E+0", Read::floating, 0},
                    NumberCase{"all_parts", "-12.5E-01", Read::floating, -1.25},
                    NumberCase{"leading_zeros_in_exponent", "1e007", Read::floating, 1e7},
                    NumberCase{"underflow", "1e-400", Read::floating, 0},
                    NumberCase{"leading_zero", "01", Read::refused},
                    NumberCase{"minus_leading_zero", "-01", Read::refused},
                    NumberCase{"plus_sign", "+1", Read::refused},
                    NumberCase{"bare_minus", "-", Read::refused},
                    NumberCase{"double_minus", "--1", Read::refused},
                    NumberCase{"minus_then_blank", "- 1", Read::refused},
                    NumberCase{"no_integer_part", ".5", Read::refused},
                    NumberCase{"no_fraction_digits", "1.", Read::refused},
                    NumberCase{"no_fraction_before_exponent", "1.e5", Read::refused},
                    NumberCase{"no_exponent_digits", "1e", Read::refused},
                    NumberCase{"signed_exponent_without_digits", "1e-", Read::refused},
                    NumberCase{"two_exponents", "1e5e5", Read::refused},
                    NumberCase{"two_points", "1.5.2", Read::refused},
                    NumberCase{"hexadecimal", "0x10", Read::refused},
                    NumberCase{"infinity", "Infinity", Read::refused},
                    NumberCase{"not_a_number", "NaN", Read::refused},
                    // Beyond a double: the range limit RFC 8259 section 6 allows.
                    NumberCase{"overflow", "1e400", Read::refused},
                    NumberCase{"negative_overflow", "-1e400", Read::refused}),
    test::CaseName());

// write() puts a store file in place for stats_load() to read.
class NumberFormsInStores : public test::DataFolderTest {};

TEST_F(NumberFormsInStores, ExponentFormsUnderAnUnknownKeyLeaveTheStoreReadable) {
  // The unknown key "x" sits between the counters and holds float forms. The load must skip it and
  // still build the record from the counters 4, 1 and 2.
  write("stats.json",
        R"({"files_scanned":4,"x":[1e-0,5e-0,-0e-0],"threats_blocked":1,"last_scan_epoch":2})");
  EXPECT_EQ(stats_load(), (Stats{4, 1, 2}));
}

TEST_F(NumberFormsInStores, ExponentFormInACounterIsNoInteger) {
  // 1e-0 equals 1 but is read as a float, so this counter is refused. The whole load then falls
  // back to the default Stats instead of keeping the other two fields.
  write("stats.json", R"({"files_scanned":1e-0,"threats_blocked":1,"last_scan_epoch":2})");
  EXPECT_EQ(stats_load(), Stats{});
}

}  // namespace
}  // namespace talvo
