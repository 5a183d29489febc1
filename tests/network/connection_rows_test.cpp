/*
 * Checks merge_connections, which turns raw connection lines (remote address, port, state, process
 * id) into listed entries and names each process from a ProcessNames table. A parameterized suite
 * pins the filtering and merging rules one case at a time. Two further tests pin the cap of sixty
 * entries and show that the cap counts kept entries, not input lines. Small helpers build runs of
 * distinct addresses and join line lists for those cap tests.
 */
#include "network/connection_rows.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "kit/case_name.h"

namespace talvo {
namespace {

// Ids 100 and 200 share one name, so the cases can show lines from different ids merging by name.
// Id 4242 is absent on purpose.
const ProcessNames kNames = {{100, "firefox-esr"}, {200, "firefox-esr"}, {300, "curl"}};

struct ListCase {
  std::string name;
  std::vector<ConnectionLine> lines;
  std::vector<NetConnection> list;
};

void PrintTo(const ListCase& c, std::ostream* out) {
  *out << c.name;
}

class ConnectionList : public testing::TestWithParam<ListCase> {};

TEST_P(ConnectionList, FollowsTheListsRules) {
  // The whole vector is compared, so the order of the entries matters as much as their contents.
  EXPECT_EQ(merge_connections(GetParam().lines, kNames), GetParam().list);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ConnectionList,
    testing::Values(
        ListCase{"one_line",
                 {{"93.184.216.34", 443, "Established", 300}},
                 {{"93.184.216.34", 443, "Established", "curl"}}},
        ListCase{"loopback_texts_left_out",
                 {{"127.0.0.1", 80, "Established", 300},
                  {"::1", 80, "Established", 300},
                  {"0.0.0.0", 0, "Established", 300}},
                 {}},
        ListCase{
            "other_loopback_forms_listed",
            {{"::ffff:127.0.0.1", 80, "Established", 300}, {"127.0.0.2", 80, "Established", 300}},
            {{"::ffff:127.0.0.1", 80, "Established", "curl"},
             {"127.0.0.2", 80, "Established", "curl"}}},
        ListCase{"same_name_merged_first_kept",
                 {{"10.0.0.1", 443, "Established", 100}, {"10.0.0.1", 443, "Closing", 200}},
                 {{"10.0.0.1", 443, "Established", "firefox-esr"}}},
        ListCase{"different_names_kept",
                 {{"10.0.0.1", 443, "Established", 100}, {"10.0.0.1", 443, "Established", 300}},
                 {{"10.0.0.1", 443, "Established", "firefox-esr"},
                  {"10.0.0.1", 443, "Established", "curl"}}},
        ListCase{"unknown_process_by_its_id",
                 {{"10.0.0.1", 443, "Established", 4242}},
                 {{"10.0.0.1", 443, "Established", "PID 4242"}}},
        ListCase{"empty", {}, {}}),
    test::CaseName());

std::vector<ConnectionLine> distinct_lines(int first, int count) {
  std::vector<ConnectionLine> lines;
  for (int i = first; i < first + count; ++i) {
    lines.push_back({fmt::format("10.0.{}.{}", i / 250, i % 250), 443, "Established", 300});
  }
  return lines;
}

std::vector<ConnectionLine> joined(std::vector<ConnectionLine> lines,
                                   const std::vector<ConnectionLine>& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

TEST(ConnectionCap, KeepsTheFirstSixtyInTheSourcesOrder) {
  const auto list = merge_connections(distinct_lines(0, 100), kNames);
  ASSERT_EQ(list.size(), 60u);
  EXPECT_EQ(list.front().remote, "10.0.0.0");
  EXPECT_EQ(list.back().remote, "10.0.0.59");
}

TEST(ConnectionCap, CountsEntriesNotLines) {
  // Fifty-nine distinct lines twice, then a loopback line. The repeats merge and the loopback line
  // is dropped, which leaves 59 entries, one below the cap.
  const std::vector<ConnectionLine> repeats = joined(
      joined(distinct_lines(0, 59), distinct_lines(0, 59)), {{"127.0.0.1", 1, "Established", 300}});
  EXPECT_EQ(merge_connections(repeats, kNames).size(), 59u);
  // Reading went on to the end: a new connection after the repeats is listed.
  const auto list = merge_connections(joined(repeats, distinct_lines(200, 1)), kNames);
  ASSERT_EQ(list.size(), 60u);
  // The new line comes after 119 input lines and still becomes the 60th entry.
  EXPECT_EQ(list.back().remote, "10.0.0.200");
}

}  // namespace
}  // namespace talvo
