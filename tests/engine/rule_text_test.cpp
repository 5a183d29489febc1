/*
 * Checks the starter rule text and what is built from it: its rule names, their order and its
 * comments, that this test program carries neither the rule strings nor anything the rules flag,
 * how count_rule_headers counts headers, and the engine info. rule_names is a simple line splitter
 * used only on the starter text, while the header cases show which indents and spacing the
 * engine's own counter accepts.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/engine_info.h"
#include "engine/scan_engine.h"
#include "engine/starter_rules.h"
#include "kit/case_name.h"
#include "kit/sample_text.h"
#include "platform/files/file_read.h"
#include "platform/proc/executable_path.h"

namespace talvo {
namespace {

// Splits on '\n' and keeps the rest of each line that starts exactly with "rule ". A last line
// without a newline is handled by clamping npos to the size. Example: "rule A\nx" gives end 6,
// then end 8 after clamping, so names is {"A"} and start 9 ends the loop.
std::vector<std::string> rule_names(const std::string& text) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string line = text.substr(start, end - start);
    if (line.starts_with("rule ")) names.push_back(line.substr(5));
    start = end + 1;
  }
  return names;
}

TEST(StarterRules, HoldsTheFiveRulesInOrderWithTheirComments) {
  const std::string text = starter_rules();
  // The text must open with a block comment and carry the product name somewhere.
  EXPECT_TRUE(text.starts_with("/*"));
  EXPECT_NE(text.find("TALVO"), std::string::npos);
  EXPECT_EQ(rule_names(text),
            (std::vector<std::string>{"EICAR_Test_File", "Suspicious_PowerShell_Download",
                                      "Ransomware_Note_Generic", "Suspicious_Windows_API_Injection",
                                      "Keylogger_Indicators"}));
  // Each comment must be found byte for byte, accents included.
  for (const char* comment :
       {"// méthode de téléchargement", "// exécution du contenu téléchargé",
        "// un vrai cradle = télécharger ET exécuter (réduit fortement les faux positifs)",
        "// trio classique d'injection de code distant (les 3 ensemble = très spécifique)",
        "// hook clavier bas niveau + lecture de touches = keylogger"}) {
    EXPECT_NE(text.find(comment), std::string::npos) << comment;
  }
}

// The rule text must never sit in clear in a binary that carries it.
TEST(StarterRules, ThisTestProgramDoesNotMatchTheRules) {
  // Reads this very program, allowing up to 4 GiB, then searches it for the whole EICAR text and
  // the joined API name; finding either means a rule string is kept whole in the binary.
  const auto executable = platform::executable_path();
  ASSERT_TRUE(executable);
  const auto bytes = platform::read_file(*executable, {.cap = std::size_t{4} << 30});
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->find(test::eicar_text()), std::string::npos);
  EXPECT_EQ(bytes->find(test::joined({"WriteProcess", "Memory"})), std::string::npos);

  // Then scans the program as a file, passing its size; one file read and no threat are expected.
  const ScanSummary summary = scan_path_silent(executable->native(), bytes->size());
  EXPECT_EQ(summary.files_scanned, 1u);
  EXPECT_EQ(summary.threats_found, 0u);
}

struct CountCase {
  std::string name;
  std::string text;
  std::uint32_t count;
};

void PrintTo(const CountCase& c, std::ostream* os) {
  *os << c.name;
}

class RuleHeaderCount : public testing::TestWithParam<CountCase> {};

TEST_P(RuleHeaderCount, CountsLinesThatOpenWithRuleAndABlank) {
  // The cases show that any white space, including U+00A0 and U+3000, may come before the word.
  // Only a lower-case "rule" followed by a blank counts, and nothing needs to follow the blank.
  EXPECT_EQ(count_rule_headers(GetParam().text), GetParam().count);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, RuleHeaderCount,
    testing::Values(CountCase{"Plain", "rule a\n{\n}\n", 1},
                    CountCase{"IndentedByBlanksAndTabs", "  rule a\n\t\trule b\n", 2},
                    CountCase{"IndentedByOtherWhiteSpace", "\u00A0\u3000rule a", 1},
                    CountCase{"RulesIsAnotherWord", "rules a\n", 0},
                    CountCase{"CapitalR", "Rule a\n", 0},
                    CountCase{"TabAfterTheWord", "rule\ta\n", 0},
                    CountCase{"NotAtTheStart", "x rule a\n// rule b\n", 0},
                    CountCase{"BareWordWithTrailingBlank", "rule \n", 1},
                    CountCase{"Empty", "", 0}),
    test::CaseName());

TEST(EngineInfo, CompilesAndCountsTheBuiltInRules) {
  const EngineInfo info = read_engine_info();
  // Five, the same as the rule names checked above. The JSON check fixes the key order as
  // rules_count, engine, ok, with no spaces.
  EXPECT_EQ(info.rules_count, 5u);
  EXPECT_TRUE(info.engine.starts_with("libyara "));
  EXPECT_TRUE(info.ok);
  EXPECT_EQ(to_compact_json(engine_info_to_json(info)),
            "{\"rules_count\":5,\"engine\":\"" + info.engine + "\",\"ok\":true}");
}

}  // namespace
}  // namespace talvo
