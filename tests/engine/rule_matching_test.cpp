/*
 * Checks that the built-in rules turn sample data into the expected detections, each given as rule
 * name, family, severity and description. Every case goes through detections_in, which views the
 * text as bytes, runs a fresh RuleScanner over it and hands the match set to collect_detections.
 * Trigger texts are given as pieces that test::joined puts together at run time, so no whole rule
 * string stands in the source. The remaining tests cover how rule meta entries are read, the end
 * of next_detection and refusal of broken rule text.
 */
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/compiled_rules.h"
#include "engine/detections.h"
#include "engine/rule_scanner.h"
#include "kit/case_name.h"
#include "kit/sample_text.h"

namespace talvo {
namespace {

using test::joined;

// Views the string's own storage as unsigned bytes without copying; the span is valid only while
// text lives, which holds for every call here.
std::span<const unsigned char> bytes_of(const std::string& text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// Builds its own scanner for each call. When match returns no value, the result is one detection
// named "matching failed" with empty fields. No expected list contains that, so a scanning failure
// fails the comparison instead of passing as zero detections.
std::vector<Detection> detections_in(const RuleSet& rules, const std::string& data) {
  RuleScanner scanner(rules);
  const std::optional<MatchedRules> matches = scanner.match(bytes_of(data));
  if (!matches) return {{"matching failed", "", "", ""}};
  return collect_detections(*matches);
}

// Expected detections in field order name, family, severity, description; the French descriptions
// must match the rule meta byte for byte.
const Detection kEicar{"EICAR_Test_File", "Test", "test",
                       "Fichier de test antivirus EICAR (standard)"};
const Detection kCradle{"Suspicious_PowerShell_Download", "Dropper", "medium",
                        "Cradle de téléchargement PowerShell (download + exécution)"};
const Detection kRansomNote{"Ransomware_Note_Generic", "Ransomware", "high",
                            "Note de rançon possible (ransomware)"};
const Detection kInjection{"Suspicious_Windows_API_Injection", "Injector", "medium",
                           "Injection de code distant (trio d'API)"};
const Detection kKeylogger{"Keylogger_Indicators", "Spyware", "medium", "Indicateurs de keylogger"};

struct MatchCase {
  std::string name;
  std::string data;
  std::vector<Detection> expected;
};

// Makes gtest print only the case name for a failing case instead of the raw data.
void PrintTo(const MatchCase& c, std::ostream* os) {
  *os << c.name;
}

class BuiltInRules : public testing::TestWithParam<MatchCase> {};

TEST_P(BuiltInRules, MatchAsWritten) {
  const RuleSet rules = compiled_rules();
  // Stops the case before scanning when compiled_rules gives no compiled rules.
  ASSERT_NE(rules.yara, nullptr);
  EXPECT_EQ(detections_in(rules, GetParam().data), GetParam().expected);
}

// The cases pin each condition. The cradle and the ransom note match whatever their case, while
// the injection names in lower case do not. A download without execution, one keyword beside the
// note phrase, and key-state reading with an ordinary hook stay silent. TwoRulesInRuleOrder
// expects EICAR first, although the keylogger text comes first in the data, so detections follow
// rule order.
INSTANTIATE_TEST_SUITE_P(
    Data, BuiltInRules,
    testing::Values(
        MatchCase{"EicarAlone", test::eicar_text(), {kEicar}},
        MatchCase{"EicarInsideOtherBytes", "head " + test::eicar_text() + " tail", {kEicar}},
        MatchCase{"CradleInMixedCase",
                  joined({"(New-Object x).dOwNlOaD", "sTrInG('u') | i", "Ex"}),
                  {kCradle}},
        MatchCase{"WebClientWithExpression",
                  joined({"New-Object NET.WEB", "CLIENT; Invoke-", "Expression $x"}),
                  {kCradle}},
        MatchCase{"DownloadWithoutExecution", joined({"Download", "String('u')"}), {}},
        MatchCase{
            "NoteWithTwoWords",
            joined({"YOUR FILES HAVE ", "BEEN ENCRYPTED. Pay in Bitcoin, it is a Ran", "som."}),
            {kRansomNote}},
        MatchCase{
            "NoteWithOneWordOnly", joined({"your files have ", "been encrypted; bitcoin"}), {}},
        MatchCase{
            "InjectionTrio",
            joined({"Virtual", "AllocEx ", "WriteProcess", "Memory ", "CreateRemote", "Thread"}),
            {kInjection}},
        MatchCase{
            "InjectionTrioInLowerCase",
            joined({"virtual", "allocex ", "WriteProcess", "Memory ", "CreateRemote", "Thread"}),
            {}},
        MatchCase{"LowLevelHookWithKeyState",
                  joined({"WH_KEY", "BOARD_LL GetAsync", "KeyState"}),
                  {kKeylogger}},
        MatchCase{"KeyStateAndHookWithoutLowLevelHook",
                  joined({"GetAsync", "KeyState SetWindows", "HookExA"}),
                  {}},
        MatchCase{"TwoRulesInRuleOrder",
                  joined({"WH_KEY", "BOARD_LL GetAsync", "KeyState "}) + test::eicar_text(),
                  {kEicar, kKeylogger}},
        MatchCase{"Empty", "", {}}),
    test::CaseName());

// Rules compiled on the fly. A missing family gives an empty one, a number entry is passed over
// for the first text entry, and later text entries are ignored. The boolean and byte families also
// give empty text. Fields absent from the meta stay empty.
TEST(RuleMetaText, TakesTheFirstTextEntryOfTheKey) {
  const CompiledRules rules = compile_rule_text(R"(
rule NoFamily { meta: severity = "low" description = "d" condition: true }
rule NumberBeforeText { meta: family = 3 family = "Second" family = "Third" condition: true }
rule BoolFamily { meta: family = true condition: true }
rule ByteFamily { meta: family = "\xff\xfe" condition: true }
)");
  ASSERT_TRUE(rules);
  // The designated initializer builds a RuleSet that borrows the compiled rules, which must
  // outlive the scan; empty data is enough because every condition is true.
  EXPECT_EQ(detections_in({.yara = rules.get()}, ""),
            (std::vector<Detection>{{"NoFamily", "", "low", "d"},
                                    {"NumberBeforeText", "Second", "", ""},
                                    {"BoolFamily", "", "", ""},
                                    {"ByteFamily", "", "", ""}}));
}

TEST(NextDetection, EndsWithNone) {
  MatchedRules nothing;
  // A default MatchedRules holds no match, so the very first call already reports none.
  EXPECT_FALSE(next_detection(nothing));
}

TEST(CompileRuleText, RefusesBrokenText) {
  // The condition is empty, so compilation fails and gives a false value.
  EXPECT_FALSE(compile_rule_text("rule broken { condition: }"));
}

}  // namespace
}  // namespace talvo
