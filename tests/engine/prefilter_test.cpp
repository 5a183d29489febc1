// The literal prefilter in front of libyara: on every buffer, member and mail
// part it gives libyara's own verdict, it keeps from libyara only what holds
// none of the rules' strings, and rule sets it cannot prove go to libyara
// whole.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "container_scan.h"
#include "engine/compiled_rules.h"
#include "engine/member_scan.h"
#include "engine/rule_literals.h"
#include "engine/rule_scanner.h"
#include "engine/scan_engine.h"
#include "engine/scan_threads.h"
#include "kit/sample_text.h"
#include "kit/temp_folder.h"
#include "platform/files/file_head.h"
#include "rule_strings.h"
#include "sample_mail.h"
#include "verdict_tree.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;
using test::base64;
using test::bytes_of;
using test::eicar_text;
using test::kBoth;
using test::message;
using test::zip_of;

// Bytes of no rule, different for each seed.
std::string noise(std::size_t size, std::uint32_t seed) {
  std::string bytes(size, '\0');
  // The state depends only on the seed, so the same size and seed always give the same bytes and
  // every run builds the same cases.
  std::uint32_t state = 2463534242u ^ (seed * 2654435761u);
  for (char& byte : bytes) {
    // Three shift-and-xor steps per byte; the low eight bits of the state become the byte.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<char>(state & 0xff);
  }
  return bytes;
}

std::string upper(std::string text) {
  // The cast to unsigned char keeps bytes above 127 out of the negative range, on which
  // std::toupper is undefined.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string mixed(std::string text) {
  // Alternates case by position: "abcd" becomes "AbCd".
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    text[i] = static_cast<char>(i % 2 == 0 ? std::toupper(c) : std::tolower(c));
  }
  return text;
}

// The rules that match, by name; "échec" when matching failed.
std::vector<std::string> verdict(RuleScanner& scanner, std::string_view bytes) {
  const std::optional<MatchedRules> matches =
      scanner.match({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
  // A failed match gives the single entry "échec", so a failure on one side cannot pass for an
  // empty verdict that agrees with the other.
  if (!matches) return {"échec"};
  std::vector<std::string> names;
  for (const YR_RULE* rule : matches->rules) names.emplace_back(rule->identifier);
  return names;
}

std::vector<std::string> member_verdict(const MemberFindings& findings) {
  std::vector<std::string> found;
  for (const Detection& detection : findings.detections) {
    found.push_back(detection.rule + " [" + detection.member + "]");
  }
  // The unscanned count goes last, so verdicts that agree on detections but skipped different
  // numbers of members still differ.
  found.push_back("non analysés : " + std::to_string(findings.unscanned));
  return found;
}

struct BufferCase {
  std::string name;
  std::string bytes;
};

// Each string of each rule at the start, at the end, in three letter cases
// and cut short by a byte; empty and random data.
std::vector<BufferCase> buffer_cases(const test::RuleStrings& strings) {
  // Four random buffers of 1000, 101000, 201000 and 301000 bytes for seeds 0 to 3, then seven
  // placements of each rule string.
  std::vector<BufferCase> cases = {{"empty", ""}};
  for (std::uint32_t seed = 0; seed < 4; ++seed) {
    cases.push_back({"random " + std::to_string(seed), noise(1000 + 100000 * seed, seed)});
  }
  for (const test::RuleString& string : strings.all()) {
    const std::string name = string.rule + " " + string.identifier;
    const std::string& text = string.bytes;
    cases.push_back({name + " alone", text});
    cases.push_back({name + " at the start", text + noise(4000, 7)});
    cases.push_back({name + " at the end", noise(4000, 8) + text});
    // The case variants use the same noise on both sides of the string; each placement has its own
    // seed, so cases do not share surroundings.
    cases.push_back({name + " upper case", noise(100, 9) + upper(text) + noise(100, 9)});
    cases.push_back({name + " lower case", noise(100, 10) + lower(text) + noise(100, 10)});
    cases.push_back({name + " mixed case", noise(100, 11) + mixed(text) + noise(100, 11)});
    // One byte short of the whole string, so the string is present only in part.
    cases.push_back({name + " cut short", noise(100, 12) + text.substr(0, text.size() - 1)});
  }
  return cases;
}

// Strings of one rule put together: `met` says whether the rule holds then.
struct ConditionCase {
  std::string rule;
  std::vector<std::string> strings;
  bool met;
};

// For each rule, sets of its strings that just meet its condition sit beside sets of its strings
// that just miss it, so the prefilter seeing some of a rule's strings must not decide the verdict
// by itself.
const std::vector<ConditionCase> kConditions = {
    {"EICAR_Test_File", {"$eicar"}, true},
    {"Suspicious_PowerShell_Download", {"$dl1", "$ex1"}, true},
    {"Suspicious_PowerShell_Download", {"$dl3", "$ex2"}, true},
    {"Suspicious_PowerShell_Download", {"$dl1", "$dl2", "$dl3"}, false},
    {"Suspicious_PowerShell_Download", {"$ex1", "$ex2"}, false},
    {"Ransomware_Note_Generic", {"$a", "$c", "$e"}, true},
    {"Ransomware_Note_Generic", {"$b", "$d", "$e"}, true},
    {"Ransomware_Note_Generic", {"$a", "$b", "$c"}, false},
    {"Ransomware_Note_Generic", {"$c", "$d", "$e"}, false},
    {"Suspicious_Windows_API_Injection", {"$a", "$b", "$c"}, true},
    {"Suspicious_Windows_API_Injection", {"$a", "$b"}, false},
    {"Suspicious_Windows_API_Injection", {"$b", "$c"}, false},
    {"Suspicious_Windows_API_Injection", {"$a", "$c"}, false},
    {"Keylogger_Indicators", {"$c", "$a"}, true},
    {"Keylogger_Indicators", {"$c", "$b"}, true},
    {"Keylogger_Indicators", {"$a", "$b"}, false},
    {"Keylogger_Indicators", {"$c"}, false},
};

std::string name_of(const ConditionCase& condition) {
  std::string name = condition.rule;
  for (const std::string& string : condition.strings) name += " " + string;
  return name;
}

std::string put_together(const ConditionCase& condition, const test::RuleStrings& strings) {
  // 300 bytes of noise, then each named string followed by 50 bytes, so the strings never touch;
  // strings(rule, id) gives the bytes the compiled rules hold for that string.
  std::string bytes = noise(300, 13);
  for (const std::string& string : condition.strings) {
    bytes += strings(condition.rule, string) + noise(50, 14);
  }
  return bytes;
}

class Prefilter : public testing::Test {
 protected:
  void SetUp() override {
    // Skips rather than fails where the prefilter cannot run; RefusedPrefilter covers those
    // processors.
    if (!prefilter_platform_ready()) GTEST_SKIP() << "ce processeur ne fait pas tourner Hyperscan";
    ASSERT_NE(rules.yara, nullptr);
    ASSERT_NE(rules.prefilter, nullptr);
  }

  // The same verdict both ways; true when the buffer reached libyara through
  // the prefilter.
  bool same_verdict(std::string_view bytes) {
    // Only filtered's counter is read, so a change means the prefilter let this buffer through to
    // libyara.
    const std::size_t before = filtered.libyara_scans();
    EXPECT_EQ(verdict(filtered, bytes), verdict(alone, bytes));
    return filtered.libyara_scans() != before;
  }

  RuleSet rules = compiled_rules();
  test::RuleStrings strings{rules.yara};
  // filtered has the whole set with its prefilter; alone gets only the libyara rules, so it sends
  // every buffer to libyara and serves as the reference.
  RuleScanner filtered{rules};
  RuleScanner alone{RuleSet{.yara = rules.yara}};
  // Shared by all member scans of a test, through both scanners.
  MemberRoom room;
};

TEST_F(Prefilter, GivesLibyarasVerdictOnEveryBuffer) {
  std::size_t kept_from_libyara = 0;
  for (const BufferCase& buffer : buffer_cases(strings)) {
    SCOPED_TRACE(buffer.name);
    const bool reached = same_verdict(buffer.bytes);
    if (!reached) ++kept_from_libyara;
    // Empty and random data hold no rule string, so the prefilter must keep each of them from
    // libyara.
    if (buffer.name == "empty" || buffer.name.starts_with("random")) {
      EXPECT_FALSE(reached);
    }
  }
  // The empty and random cases alone make 5, so more than five requires at least one rule-string
  // case kept from libyara too.
  EXPECT_GT(kept_from_libyara, 5u);
}

TEST_F(Prefilter, GivesLibyarasVerdictWhereEachConditionIsJustMetOrMissed) {
  for (const ConditionCase& condition : kConditions) {
    SCOPED_TRACE(name_of(condition));
    const std::string bytes = put_together(condition, strings);
    same_verdict(bytes);
    const std::vector<std::string> found = verdict(alone, bytes);
    // The table itself is checked against libyara alone: the rule is among the matches exactly
    // when met is true.
    EXPECT_EQ(std::ranges::find(found, condition.rule) != found.end(), condition.met);
  }
}

TEST_F(Prefilter, GivesLibyarasVerdictOnStringsAcrossTheReadCap) {
  const test::TempFolder folder;
  const std::string& eicar = strings("EICAR_Test_File", "$eicar");
  const std::size_t cap = kUserScanReadCap;
  // Cut by the cap, then whole right before it.
  for (const std::size_t start : {cap - 10, cap - eicar.size()}) {
    SCOPED_TRACE(start);
    // Zero bytes up to start, then the string: from cap - 10 only ten of its bytes fall inside the
    // cap, and from cap - eicar.size() it ends exactly at the cap.
    std::string bytes(start, '\0');
    bytes += eicar + noise(1000, 15);
    const fs::path file = folder.write("grand.bin", bytes);
    platform::ReadBuffer buffer;
    ASSERT_TRUE(platform::read_file_head(file, kUserScanReadCap, buffer));
    // The file is longer than the cap, so the head is exactly cap bytes.
    ASSERT_EQ(buffer.bytes().size(), cap);
    const std::string_view head(reinterpret_cast<const char*>(buffer.bytes().data()), cap);
    same_verdict(head);
    // Only the cut string leaves libyara's verdict empty.
    EXPECT_EQ(verdict(alone, head).empty(), start == cap - 10);
  }
}

TEST_F(Prefilter, GivesLibyarasVerdictOnArchiveMembersAndMailParts) {
  std::vector<BufferCase> cases = buffer_cases(strings);
  for (const ConditionCase& condition : kConditions) {
    cases.push_back({name_of(condition), put_together(condition, strings)});
  }
  for (const BufferCase& buffer : cases) {
    SCOPED_TRACE(buffer.name);
    // Each case goes in both as a zip member and as a base64 mail attachment, and the member
    // verdicts must agree between the two scanners, unscanned count included.
    for (const std::string& container : {zip_of({{"membre.bin", buffer.bytes}}),
                                         message("membre.bin", "base64", base64(buffer.bytes))}) {
      const ContainerKind kind = container_kind("x", bytes_of(container), kBoth);
      const ContainerSource source = ContainerSource::in_memory(bytes_of(container));
      EXPECT_EQ(
          member_verdict(scan_members(kind, bytes_of(container), source, filtered, room, kBoth)),
          member_verdict(scan_members(kind, bytes_of(container), source, alone, room, kBoth)));
    }
  }
}

// A member whose string lies across the seam of the blocks the readers take
// from the file: 64 KiB for archives, 1 MiB for mail.
TEST_F(Prefilter, GivesLibyarasVerdictOnStringsAcrossTheReadersBlockSeams) {
  const test::TempFolder folder;
  // Two strings of one rule 20 bytes apart; the test expects the rule to be found in each file.
  const std::string cradle = strings("Suspicious_PowerShell_Download", "$dl1") + noise(20, 16) +
                             strings("Suspicious_PowerShell_Download", "$ex2");
  const std::string mail_head =
      "From: a@exemple.test\nMIME-Version: 1.0\nContent-Type: text/plain\n\n";
  // Lines up to five bytes before the mail reader's first block ends.
  std::string lines;
  // Whole 76-byte lines are added while one more still fits under the target, then a run of 'a'
  // fills to exactly 1 MiB minus the header minus 5, so the cradle starts five bytes before the
  // first MiB of the file ends.
  while (lines.size() + 76 < 1024 * 1024 - mail_head.size() - 5)
    lines += std::string(75, 'a') + "\n";
  lines += std::string(1024 * 1024 - mail_head.size() - 5 - lines.size(), 'a');
  const std::vector<std::pair<std::string, std::string>> files = {
      {"eicar.zip", zip_of({{"m.bin", noise(64 * 1024 - 40, 17) + eicar_text() + noise(500, 18)}},
                           {.store = true})},
      {"cradle.zip", zip_of({{"n.bin", noise(128 * 1024 - 5, 19) + cradle}}, {.store = true})},
      {"lettre.eml", mail_head + lines + cradle + "\n" + lines},
  };
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    const fs::path path = folder.write(name, bytes);
    const platform::Descriptor file = platform::open_file_for_reading(path);
    platform::ReadBuffer head;
    // Only a 4096-byte head is read whole; the members are read through the open descriptor,
    // across the readers' block seams.
    ASSERT_TRUE(platform::read_file_head_kept(file, 4096, head));
    const std::vector<std::string> through_prefilter =
        member_verdict(scan_file_members(path.native(), head.bytes(), file, filtered, room, kBoth));
    EXPECT_EQ(through_prefilter, member_verdict(scan_file_members(path.native(), head.bytes(), file,
                                                                  alone, room, kBoth)));
    // More entries than the unscanned one alone, so at least one detection was made through the
    // prefilter.
    EXPECT_GT(through_prefilter.size(), 1u);
  }
}

TEST_F(Prefilter, AScanGivesEachFileItsVerdict) {
  const test::TempFolder tree;
  // The same tree and expected findings as the RefusedPrefilter test, here with the prefilter in
  // front of libyara.
  test::write_verdict_tree(tree);
  for (const std::size_t threads : {1u, 3u}) {
    set_scan_threads(threads);
    EXPECT_EQ(test::verdicts(scan_path_silent(tree.path().native(), kUserScanReadCap)),
              test::kVerdictTreeFindings)
        << threads;
  }
  set_scan_threads(0);
}

// Heads past the readers' own buffers are read in pieces by the threads of a
// folder scan: across the pieces' seams and the cap, and as containers read
// through their file, they give what one thread reading them whole gives.
TEST_F(Prefilter, LargeHeadsReadInPiecesGiveTheVerdictsOfWholeHeads) {
  constexpr std::size_t kMiB = 1024 * 1024;
  // A 3 MiB cap, past the readers' own buffers, so heads are read in pieces.
  constexpr std::uint64_t kCap = 3 * kMiB;
  const test::TempFolder tree;
  const std::string eicar = eicar_text();
  // The threat text crosses the 1 MiB mark here and the 2 MiB mark in seam2.bin.
  tree.write("seam1.bin", noise(kMiB - 30, 20) + eicar + noise(2 * kMiB, 21));
  tree.write("seam2.bin", noise(2 * kMiB - 10, 22) + eicar + noise(kMiB, 23));
  // The threat starts 10 bytes before the cap, so it is cut and not found; in ends-at-cap.bin it
  // ends exactly at the cap and is found.
  tree.write("cut-by-cap.bin", noise(kCap - 10, 24) + eicar);
  tree.write("ends-at-cap.bin", noise(kCap - eicar.size(), 25) + eicar + noise(100, 26));
  tree.write("grand.zip", zip_of({{"bruit.bin", noise(2 * kMiB, 27)}, {"eicar.com", eicar}}));
  // The zip lies past the cap, yet its member is expected to be found, because containers are read
  // through their file.
  tree.write("installeur.exe", "MZ" + noise(kCap, 28) + zip_of({{"eicar.com", eicar}}));
  tree.write("propre.bin", noise(5 * kMiB, 29));
  std::vector<std::vector<std::string>> found;
  std::vector<std::uint64_t> bytes;
  for (const std::size_t threads : {1u, 3u}) {
    set_scan_threads(threads);
    const ScanSummary summary = scan_path_silent(tree.path().native(), kCap);
    found.push_back(test::verdicts(summary));
    bytes.push_back(summary.bytes_scanned);
    // Six files exceed the cap: seam1, seam2, cut-by-cap, ends-at-cap, installeur.exe and
    // propre.bin; grand.zip holds 2 MiB of noise plus a short member.
    EXPECT_EQ(summary.files_over_cap, 6u) << threads;
  }
  set_scan_threads(0);
  // Listed by file name; cut-by-cap.bin and propre.bin give nothing.
  EXPECT_EQ(found[0],
            (std::vector<std::string>{"ends-at-cap.bin: EICAR_Test_File",
                                      "grand.zip: EICAR_Test_File [eicar.com]",
                                      "installeur.exe: EICAR_Test_File [eicar.com]",
                                      "seam1.bin: EICAR_Test_File", "seam2.bin: EICAR_Test_File"}));
  EXPECT_EQ(found[1], found[0]);
  // Byte counts must match too, so reading in pieces neither drops nor repeats bytes.
  EXPECT_EQ(bytes[1], bytes[0]);
}

// ---- what the rules allow -------------------------------------------------

std::vector<RuleLiteral> needed(const std::string& text) {
  const CompiledRules rules = compile_rule_text(text);
  EXPECT_TRUE(rules) << text;
  // A compile failure or an unproven set is recorded as a non-fatal failure and yields an empty
  // list, which then differs from the expected one.
  if (!rules) return {};
  std::expected<std::vector<RuleLiteral>, std::string> literals =
      literals_every_match_needs(*rules);
  EXPECT_TRUE(literals) << text << ": " << literals.error();
  return literals.value_or(std::vector<RuleLiteral>{});
}

struct NeededCase {
  std::string condition;
  std::vector<RuleLiteral> literals;
};

// A rule of the strings its condition names (libyara refuses one it never
// uses).
std::string rule_of(const std::string& condition) {
  // A string is declared when the condition names it or says "them", which takes all four; "$d and
  // ($a or $c)" declares $a, $c and $d, and only $b is nocase.
  const std::vector<std::pair<std::string, std::string>> declared = {{"$a", R"("aaaa")"},
                                                                     {"$b", R"("bbbbbbbb" nocase)"},
                                                                     {"$c", R"("cccccc")"},
                                                                     {"$d", R"("dd")"}};
  std::string rule = "rule R { strings:";
  for (const auto& [name, text] : declared) {
    if (condition.find(name) != std::string::npos || condition.find("them") != std::string::npos) {
      rule += " " + name + " = " + text;
    }
  }
  return rule + " condition: " + condition + " }";
}

TEST(RuleLiterals, EachRuleNeedsOnlyTheStringsItCannotDoWithout) {
  const RuleLiteral a{"aaaa", false}, b{"bbbbbbbb", true}, c{"cccccc", false}, d{"dd", false};
  // Every match of "2 of ($a, $c, $d)" holds $a or $c; "($a and $d) or ($b and $c)" needs one
  // string from each branch, here $a and $b. Where several sets would do, the expected ones favour
  // longer strings, as with $b alone when all four must match.
  const std::vector<NeededCase> cases = {
      {"$a and $b and $c and $d", {b}},
      {"$d and ($a or $c)", {a, c}},
      {"($a or $b) and 2 of ($c, $d, $a)", {a, b}},
      {"2 of ($a, $c, $d)", {a, c}},
      {"3 of them", {b, c}},
      {"all of them", {b}},
      {"any of ($a, $d)", {a, d}},
      {"5 of them", {b}},
      {"$a or $b or $c or $d", {a, b, c, d}},
      {"($a and $d) or ($b and $c)", {a, b}},
      {"any of them and true and $d", {d}},
  };
  for (const NeededCase& check : cases) {
    SCOPED_TRACE(check.condition);
    std::vector<RuleLiteral> literals = needed(rule_of(check.condition));
    // Sorted by bytes, so the order the function returns does not matter; the expected lists are
    // in that order.
    std::ranges::sort(literals, {}, &RuleLiteral::bytes);
    EXPECT_EQ(literals, check.literals);
  }
}

TEST(RuleLiterals, EveryRuleOfTheSetAddsItsOwn) {
  // "premier" from One and Three appears once, "second" keeps its nocase flag, and Two needs only
  // "second", not the one-byte "x".
  EXPECT_EQ(needed(R"(
rule One { strings: $a = "premier" condition: $a }
rule Two { strings: $a = "second" nocase $b = "x" condition: $b and $a }
rule Three { strings: $a = "premier" condition: $a })"),
            (std::vector<RuleLiteral>{{"premier", false}, {"second", true}}));
  // The escapes decode to five bytes with a NUL inside, so literals are compared as bytes, not C
  // strings; the length keeps the NUL in the expected value.
  EXPECT_EQ(needed(R"(rule Bytes { strings: $a = "a\x00\"\\b" condition: $a })"),
            (std::vector<RuleLiteral>{{std::string("a\0\"\\b", 5), false}}));
}

struct UnprovenCase {
  std::string name;
  std::string text;
  std::string witness;  // data it matches
};

// Rule sets the prefilter cannot prove: every buffer goes to libyara, which
// matches data that holds no text string of theirs.
TEST(RuleLiterals, RuleSetsItCannotProveGoToLibyaraWhole) {
  // Built with a length so the NUL bytes stay in the string.
  const std::string wide("m\0o\0t\0", 6);
  const std::vector<UnprovenCase> cases = {
      {"FileSize", R"(strings: $a = "marqueur" condition: $a or filesize > 100)", noise(200, 1)},
      {"Hex", R"(strings: $h = { 4D 5A ?? 00 } condition: $h)", "MZ\x90" + std::string(1, '\0')},
      {"Regex", R"(strings: $r = /ab+c/ condition: $r)", "xabbbbcx"},
      {"Wide", R"(strings: $w = "mot" wide condition: $w)", wide},
      {"Xor", R"(strings: $x = "secret" xor condition: $x)", "rdbsdu"},
      {"Base64", R"(strings: $x = "motdepasse" base64 condition: $x)", "bW90ZGVwYXNzZQ"},
      {"FullWord", R"(strings: $x = "mot" fullword condition: $x)", " mot "},
      {"Not", R"(strings: $a = "marqueur" condition: not $a)", "rien"},
      {"Count", R"(strings: $a = "marqueur" condition: #a == 0)", "rien"},
      {"ZeroOf", R"(strings: $a = "marqueur" condition: 0 of them)", "rien"},
      {"Percent", R"(strings: $a = "marqueur" condition: 50% of them)", "un marqueur"},
      {"AtZero", R"(strings: $a = "MZ" condition: $a at 0)", "MZ"},
      {"InRange", R"(strings: $a = "MZ" condition: $a in (0..10))", "MZ"},
      {"OfInRange", R"(strings: $a = "MZ" condition: any of them in (0..10))", "MZ"},
      {"Always", "condition: true", "rien"},
      {"OrTrue", R"(strings: $a = "marqueur" condition: $a or true)", "rien"},
      {"ReadsBytes", R"(strings: $a = "marqueur" condition: $a or uint8(0) == 0x72)", "rien"},
      {"Loop", R"(strings: $a = "marqueur" condition: for any i in (1..2) : (i == 1) or $a)",
       "rien"},
  };
  for (const UnprovenCase& check : cases) {
    SCOPED_TRACE(check.name);
    const std::string text = "rule " + check.name + " { " + check.text + " }";
    PreparedRules prepared = prepare_rules(compile_rule_text(text));
    ASSERT_TRUE(prepared.yara) << text;
    EXPECT_EQ(prepared.prefilter, nullptr);
    // The reason must name the rule between « and ».
    EXPECT_NE(prepared.why_no_prefilter.find("« " + check.name + " »"), std::string::npos)
        << prepared.why_no_prefilter;
    RuleScanner scanner(prepared.view());
    EXPECT_EQ(verdict(scanner, check.witness), std::vector<std::string>{check.name});
    // Empty data, noise and "marqueur" are scanned only for the counter.
    for (const std::string& other : {std::string(), noise(5000, 2), std::string("marqueur")}) {
      verdict(scanner, other);
    }
    // Four scans, the witness and the three others, so every buffer reached libyara.
    EXPECT_EQ(scanner.libyara_scans(), 4u);
  }
}

TEST(RuleLiterals, ARuleThatNamesAnotherIsNotProven) {
  // Named's condition refers to rule Base rather than to strings, and such a set must get no
  // prefilter.
  const PreparedRules prepared = prepare_rules(compile_rule_text(R"(
rule Base { strings: $a = "marqueur" condition: $a }
rule Named { condition: Base })"));
  EXPECT_EQ(prepared.prefilter, nullptr);
  EXPECT_NE(prepared.why_no_prefilter.find("« Named »"), std::string::npos);
}

}  // namespace
}  // namespace talvo
