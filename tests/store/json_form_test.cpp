/*
 * Pins the exact output of the two JSON writers. to_pretty_json indents two spaces per level, puts
 * one member per line and ends with no line break. to_compact_json writes no whitespace. Both keep
 * members in insertion order, and they share string escaping, the repair of invalid UTF-8 and the
 * null form of non-finite doubles.
 */
#include "store/json_form.h"

#include <limits>

#include <gtest/gtest.h>

namespace talvo {
namespace {

// Three members plus the two brace lines make five lines, and the literal stops at the closing
// brace with no newline after it.
TEST(PrettyForm, StatsIsFiveLinesWithoutFinalLineBreak) {
  Json stats;
  stats["files_scanned"] = 120u;
  stats["threats_blocked"] = 2u;
  stats["last_scan_epoch"] = 1700000000u;
  EXPECT_EQ(to_pretty_json(stats),
            "{\n"
            "  \"files_scanned\": 120,\n"
            "  \"threats_blocked\": 2,\n"
            "  \"last_scan_epoch\": 1700000000\n"
            "}");
}

TEST(PrettyForm, EmptyContainersStayOnTheirLine) {
  EXPECT_EQ(to_pretty_json(Json::array()), "[]");
  EXPECT_EQ(to_pretty_json(Json::object()), "{}");
  Json settings;
  settings["heuristic"] = true;
  settings["exclusions"] = Json::array();
  EXPECT_EQ(to_pretty_json(settings), "{\n  \"heuristic\": true,\n  \"exclusions\": []\n}");
}

TEST(PrettyForm, RecordsInATopLevelArrayAreIndentedTwice) {
  Json history = Json::array();
  Json event;
  event["id"] = 7u;
  event["count"] = nullptr;
  history.push_back(event);
  EXPECT_EQ(to_pretty_json(history), "[\n  {\n    \"id\": 7,\n    \"count\": null\n  }\n]");
}

struct EscapeCase {
  std::string text;
  std::string written;
};

TEST(JsonForms, EscapeOnlyQuoteBackslashAndControls) {
  const EscapeCase cases[] = {
      {"\"", R"("\"")"},       {"\\", R"("\\")"},       {"\b", R"("\b")"},
      {"\t", R"("\t")"},       {"\n", R"("\n")"},       {"\f", R"("\f")"},
      {"\r", R"("\r")"},       {"\x1F", R"("\u001f")"}, {std::string(1, '\0'), R"("\u0000")"},
      {"\x01", R"("\u0001")"}, {"é/ü", "\"é/ü\""},      {"\x7F", "\"\x7F\""},
      {"🛡", "\"🛡\""},    {"C:\\a", R"("C:\\a")"},
  };
  for (const EscapeCase& c : cases) {
    EXPECT_EQ(to_compact_json(Json(c.text)), c.written) << c.written;
    EXPECT_EQ(to_pretty_json(Json(c.text)), c.written) << c.written;
  }
}

TEST(JsonForms, InvalidUtf8IsReplacedNotThrown) {
  // The lone byte 0xE9 is not valid UTF-8, so the writer puts the three bytes of U+FFFD in its
  // place instead of throwing.
  EXPECT_EQ(to_compact_json(Json("caf\xE9")), "\"caf\xEF\xBF\xBD\"");
}

TEST(CompactForm, HasNoWhitespaceAndKeepsFieldOrder) {
  Json answer;
  answer["zeta"] = 1u;
  answer["alpha"] = Json::array({"a", "b"});
  answer["mid"] = Json::object();
  EXPECT_EQ(to_compact_json(answer), R"({"zeta":1,"alpha":["a","b"],"mid":{}})");
}

// A double gets the fewest digits that read back to the same value, so 7/3 needs seventeen
// significant digits, while 1.0 keeps its ".0".
TEST(CompactForm, FloatsShortestAndNonFiniteAsNull) {
  const std::pair<double, const char*> cases[] = {
      {0.1, "0.1"},
      {2.5, "2.5"},
      {1.0, "1.0"},
      {7.0 / 3.0, "2.3333333333333335"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
  };
  for (const auto& [number, written] : cases) {
    EXPECT_EQ(to_compact_json(Json(number)), written);
  }
}

}  // namespace
}  // namespace talvo
