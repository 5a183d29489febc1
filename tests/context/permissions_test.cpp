/*
 * Tests the permission table that says which built-in operations each window may call and which
 * addresses the opener may pass on. granted_operation_groups lists the groups in a fixed order
 * with their operation names. is_operation_allowed takes a window label and a "group:operation"
 * string and answers from that table for the labels main and notify. opener_allows judges an
 * address by its scheme.
 */
#include "context/permissions.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "kit/case_name.h"

namespace talvo {
namespace {

TEST(Grant, HoldsTheOperationsOfEachGroup) {
  // The expected group names, in the order returned, with the number of operations in each; the
  // counts add up to 116.
  const std::pair<const char*, std::size_t> sizes[] = {
      {"app", 8},       {"event", 4}, {"dialog", 3},  {"notification", 16},
      {"opener", 2},    {"image", 5}, {"menu", 22},   {"path", 8},
      {"resources", 1}, {"tray", 12}, {"webview", 4}, {"window", 31}};
  const auto groups = granted_operation_groups();
  ASSERT_EQ(groups.size(), std::size(sizes));
  std::set<std::string> qualified;
  std::size_t total = 0;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    EXPECT_EQ(groups[i].name, sizes[i].first);
    EXPECT_EQ(groups[i].operations.size(), sizes[i].second) << groups[i].name;
    for (const std::string_view op : groups[i].operations) {
      // Qualifying each name with its group lets the set catch duplicates within a group while
      // allowing the same operation name in two groups.
      qualified.insert(std::string(groups[i].name) + ":" + std::string(op));
      ++total;
    }
  }
  EXPECT_EQ(total, 116u);
  EXPECT_EQ(qualified.size(), 116u);  // no operation listed twice
  // Both windows share the same grant, so every listed operation is allowed for each.
  for (const std::string& op : qualified) {
    EXPECT_TRUE(is_operation_allowed("main", op)) << op;
    EXPECT_TRUE(is_operation_allowed("notify", op)) << op;
  }
}

struct OperationCase {
  const char* name;
  const char* window;
  const char* operation;
  bool allowed;
};

void PrintTo(const OperationCase& c, std::ostream* out) {
  *out << c.name;
}

class OperationGrant : public testing::TestWithParam<OperationCase> {};

TEST_P(OperationGrant, FollowsTheTable) {
  EXPECT_EQ(is_operation_allowed(GetParam().window, GetParam().operation), GetParam().allowed);
}

// Refusals come in three kinds. Some operations are missing from the table, such as window:close
// or opener:open_path. Labels other than exactly "main" or "notify" are refused, with no case
// folding or wildcard. Strings that do not match group:operation exactly are refused too: an
// unqualified name, a name under the wrong group, a changed case and an empty operation. A command
// the page defines itself is not in this table.
INSTANTIATE_TEST_SUITE_P(
    Table, OperationGrant,
    testing::Values(OperationCase{"popup_hides_itself", "notify", "window:hide", true},
                    OperationCase{"main_shows", "main", "window:show", true},
                    OperationCase{"focus", "main", "window:set_focus", true},
                    OperationCase{"maximize_toggle", "main", "window:internal_toggle_maximize",
                                  true},
                    OperationCase{"listen", "main", "event:listen", true},
                    OperationCase{"folder_picker", "main", "dialog:open", true},
                    OperationCase{"open_url", "notify", "opener:open_url", true},
                    OperationCase{"version", "main", "app:version", true},
                    OperationCase{"close_refused", "main", "window:close", false},
                    OperationCase{"set_size_refused", "notify", "window:set_size", false},
                    OperationCase{"set_position_refused", "main", "window:set_position", false},
                    OperationCase{"open_path_refused", "main", "opener:open_path", false},
                    OperationCase{"other_window", "settings", "window:hide", false},
                    OperationCase{"empty_window", "", "window:hide", false},
                    OperationCase{"label_case", "Main", "window:hide", false},
                    OperationCase{"label_pattern", "*", "window:hide", false},
                    OperationCase{"unqualified", "main", "hide", false},
                    OperationCase{"wrong_group", "main", "tray:hide", false},
                    OperationCase{"operation_case", "main", "window:Hide", false},
                    OperationCase{"empty_operation", "main", "window:", false},
                    OperationCase{"page_command_is_outside", "main", "get_settings", false}),
    test::CaseName());

struct OpenerCase {
  const char* name;
  const char* address;
  bool allowed;
};

void PrintTo(const OpenerCase& c, std::ostream* out) {
  *out << c.name;
}

class OpenerScope : public testing::TestWithParam<OpenerCase> {};

TEST_P(OpenerScope, AllowsMailPhoneAndWebAddresses) {
  EXPECT_EQ(opener_allows(GetParam().address), GetParam().allowed);
}

// The scheme comparison ignores case, and http and https must be followed by two slashes, so one
// or no slash is refused while the bare prefix with nothing after it passes. The address is not
// trimmed, so a leading space fails, and a scheme-relative or empty address has no scheme to
// accept. File, script, data and the program's own scheme are all refused.
INSTANTIATE_TEST_SUITE_P(
    Table, OpenerScope,
    testing::Values(OpenerCase{"https", "https://talvo.invalid/TalvoSetup-latest.exe", true},
                    OpenerCase{"http", "http://example.org/", true},
                    OpenerCase{"mailto", "mailto:support@talvo.invalid", true},
                    OpenerCase{"tel", "tel:+33123456789", true},
                    OpenerCase{"scheme_upper_case", "HTTPS://talvo.invalid/", true},
                    OpenerCase{"scheme_mixed_case", "MailTo:x@y", true},
                    OpenerCase{"prefix_alone", "https://", true},
                    OpenerCase{"file", "file:///etc/passwd", false},
                    OpenerCase{"javascript", "javascript:alert(1)", false},
                    OpenerCase{"private_origin", "talvo://localhost/index.html", false},
                    OpenerCase{"data", "data:text/html,<b>x</b>", false},
                    OpenerCase{"http_one_slash", "http:/example.org", false},
                    OpenerCase{"https_without_slashes", "https:example.org", false},
                    OpenerCase{"leading_blank", " https://example.org", false},
                    OpenerCase{"empty", "", false}, OpenerCase{"relative", "//example.org", false}),
    test::CaseName());

}  // namespace
}  // namespace talvo
