#include "network/connection_rows.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "kit/case_name.h"

namespace talvo {
namespace {

struct NumberCase {
  std::string name;
  std::string text;
  std::uint32_t value;
};

void PrintTo(const NumberCase& c, std::ostream* out) {
  *out << c.name;
}

class ReadNumber : public testing::TestWithParam<NumberCase> {};

TEST_P(ReadNumber, GivesZeroForAnythingButAnUnsignedDecimal) {
  EXPECT_EQ(read_u32_or_zero(GetParam().text), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, ReadNumber,
    testing::Values(NumberCase{"plain", "443", 443}, NumberCase{"leading_plus", "+443", 443},
                    NumberCase{"two_plus", "++443", 0}, NumberCase{"minus", "-1", 0},
                    NumberCase{"empty", "", 0}, NumberCase{"plus_alone", "+", 0},
                    NumberCase{"letter", "44a", 0}, NumberCase{"blank_inside", "4 4", 0},
                    NumberCase{"largest", "4294967295", 4294967295u},
                    NumberCase{"overflow", "4294967296", 0},
                    NumberCase{"leading_zeros", "000080", 80}),
    test::CaseName());

const ProcessNames kNames = {{100, "firefox-esr"}, {200, "firefox-esr"}, {300, "curl"}};

struct ListCase {
  std::string name;
  std::string output;
  std::vector<NetConnection> list;
};

void PrintTo(const ListCase& c, std::ostream* out) {
  *out << c.name;
}

class ScriptOutput : public testing::TestWithParam<ListCase> {};

TEST_P(ScriptOutput, FollowsTheListsRules) {
  EXPECT_EQ(merge_connections(parse_connection_output(GetParam().output), kNames), GetParam().list);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, ScriptOutput,
    testing::Values(
        ListCase{"one_line",
                 "93.184.216.34|443|Established|300\r\n",
                 {{"93.184.216.34", 443, "Established", "curl"}}},
        ListCase{"pieces_and_lines_trimmed",
                 "  2001:db8::1 | 80 |\tEstablished | 300  \n",
                 {{"2001:db8::1", 80, "Established", "curl"}}},
        ListCase{"three_pieces_yield_nothing", "10.0.0.1|80|Established\n", {}},
        ListCase{"pieces_after_the_fourth_ignored",
                 "10.0.0.1|80|Established|300|x|y\n",
                 {{"10.0.0.1", 80, "Established", "curl"}}},
        ListCase{"loopback_texts_left_out",
                 "127.0.0.1|80|Established|300\n::1|80|Established|300\n0.0.0.0|0|Established|300\n"
                 " 127.0.0.1 |81|Established|300\n",
                 {}},
        ListCase{"other_loopback_forms_listed",
                 "::ffff:127.0.0.1|80|Established|300\n127.0.0.2|80|Established|300\n",
                 {{"::ffff:127.0.0.1", 80, "Established", "curl"},
                  {"127.0.0.2", 80, "Established", "curl"}}},
        ListCase{"same_name_merged_first_kept",
                 "10.0.0.1|443|Established|100\n10.0.0.1|443|Closing|200\n",
                 {{"10.0.0.1", 443, "Established", "firefox-esr"}}},
        ListCase{"different_names_kept",
                 "10.0.0.1|443|Established|100\n10.0.0.1|443|Established|300\n",
                 {{"10.0.0.1", 443, "Established", "firefox-esr"},
                  {"10.0.0.1", 443, "Established", "curl"}}},
        ListCase{"unreadable_numbers_are_zero",
                 "10.0.0.1|https|Established|pid\n",
                 {{"10.0.0.1", 0, "Established", "PID 0"}}},
        ListCase{"unknown_process_by_its_id",
                 "10.0.0.1|443|Established|4242\n",
                 {{"10.0.0.1", 443, "Established", "PID 4242"}}},
        ListCase{"last_line_without_line_feed",
                 "\n\r\n10.0.0.1|443|Established|300",
                 {{"10.0.0.1", 443, "Established", "curl"}}},
        ListCase{"empty", "", {}}),
    test::CaseName());

std::string distinct_lines(int first, int count) {
  std::string output;
  for (int i = first; i < first + count; ++i) {
    output += fmt::format("10.0.{}.{}|443|Established|300\r\n", i / 250, i % 250);
  }
  return output;
}

TEST(ConnectionCap, KeepsTheFirstSixtyInOutputOrder) {
  const auto list = merge_connections(parse_connection_output(distinct_lines(0, 100)), kNames);
  ASSERT_EQ(list.size(), 60u);
  EXPECT_EQ(list.front().remote, "10.0.0.0");
  EXPECT_EQ(list.back().remote, "10.0.0.59");
}

TEST(ConnectionCap, CountsEntriesNotLines) {
  const std::string repeats = distinct_lines(0, 59) + distinct_lines(0, 59) +
                              "127.0.0.1|1|Established|300\n" + "bad line\n";
  EXPECT_EQ(merge_connections(parse_connection_output(repeats), kNames).size(), 59u);
  // Reading went on to the end: a new connection after the repeats is listed.
  const auto list =
      merge_connections(parse_connection_output(repeats + distinct_lines(200, 1)), kNames);
  ASSERT_EQ(list.size(), 60u);
  EXPECT_EQ(list.back().remote, "10.0.0.200");
}

}  // namespace
}  // namespace talvo
