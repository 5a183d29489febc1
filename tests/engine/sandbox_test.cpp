/*
 * Tests the sandbox analysis in two layers: first the helpers for byte entropy, executable header
 * and kind, indicator search, detection texts and the verdict, then sandbox_analyze_file on real
 * files in a temporary tree. The helpers take data as byte spans through bytes_of. IndicatorSearch
 * is fed piece by piece and must give the same result as for the whole text. The SandboxFile cases
 * check that each analysis leaves the file in place and the sandbox subfolder of the data folder
 * empty or absent, and that the read cap limits only what the rules see.
 */
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/sandbox.h"
#include "engine/scan_engine.h"
#include "kit/case_name.h"
#include "kit/sample_text.h"
#include "kit/temp_folder.h"
#include "store/data_folder.h"

namespace talvo {
namespace {

// The same copy-free view as in the other tests; the span lives only as long as the text it views.
std::span<const unsigned char> bytes_of(std::string_view text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// Counts each byte value, then asks byte_entropy for bits per byte. "abab" has two values, each at
// 1/2, so 1 bit. One repeated value gives 0, and all 256 values equally often give 8, the top of
// the range.
double entropy_of(std::string_view text) {
  ByteCounts counts;
  counts.add(bytes_of(text));
  return byte_entropy(counts);
}

// Adds each piece in turn to one search, so an indicator may span pieces; the returned list is
// compared in order.
std::vector<std::string> indicators_in(std::initializer_list<std::string_view> pieces) {
  IndicatorSearch search;
  for (std::string_view piece : pieces) search.add(bytes_of(piece));
  return search.found();
}

// Each of the 256 byte values once per round, so every count is equal and the entropy is exactly
// 8.
std::string all_byte_values(int times) {
  std::string text;
  for (int t = 0; t < times; ++t) {
    for (int value = 0; value < 256; ++value) text.push_back(static_cast<char>(value));
  }
  return text;
}

TEST(SandboxEntropy, RangesFromConstantToEveryByteValue) {
  EXPECT_EQ(entropy_of(""), 0.0);
  EXPECT_EQ(entropy_of(std::string(1000, 'a')), 0.0);
  EXPECT_EQ(entropy_of(all_byte_values(3)), 8.0);
  EXPECT_EQ(entropy_of("abab"), 1.0);
}

struct HeaderCase {
  std::string name;
  std::string content;
  bool is_pe;
};

void PrintTo(const HeaderCase& c, std::ostream* out) {
  *out << c.name;
}

class ExecutableHeader : public testing::TestWithParam<HeaderCase> {};

// The size is passed apart from the bytes. The cases show that three bytes are needed, starting
// with an upper-case "MZ", so "MZ" alone is too short.
TEST_P(ExecutableHeader, NeedsThreeBytesBeginningWithMZ) {
  const std::string& content = GetParam().content;
  EXPECT_EQ(has_executable_header(bytes_of(content), content.size()), GetParam().is_pe);
}

INSTANTIATE_TEST_SUITE_P(Heads, ExecutableHeader,
                         testing::Values(HeaderCase{"Empty", "", false},
                                         HeaderCase{"OnlyMZ", "MZ", false},
                                         HeaderCase{"MZAndOneByte", "MZ\x90", true},
                                         HeaderCase{"LowerCase", "mz\x90", false},
                                         HeaderCase{"Reversed", "ZM\x90", false}),
                         test::CaseName());

// The ELF magic, then the given bytes.
std::string elf(std::string_view rest) {
  // Listing the chars keeps the 'E' from being read as part of the hex escape, as it would be in a
  // single "\x7F..." literal.
  return std::string{'\x7F', 'E', 'L', 'F'} + std::string(rest);
}

struct KindCase {
  std::string name;
  std::string content;
  std::string kind;
};

void PrintTo(const KindCase& c, std::ostream* out) {
  *out << c.name;
}

class ExecutableKind : public testing::TestWithParam<KindCase> {};

TEST_P(ExecutableKind, IsToldByTheFirstBytes) {
  const std::string& content = GetParam().content;
  // The cases show that ELF needs bytes after an upper-case magic. A script needs something after
  // "#!", a blank allowed, and "# !" does not count. PE follows the three-byte MZ rule, and text
  // or empty data has no kind.
  EXPECT_EQ(executable_kind(bytes_of(content), content.size()), GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(
    Heads, ExecutableKind,
    testing::Values(KindCase{"Elf", elf("\x02\x01\x01"), "ELF"},
                    KindCase{"ElfMagicAlone", elf(""), ""},
                    KindCase{"ElfLowerCase", "\x7F" + std::string("elf\x02"), ""},
                    KindCase{"ShellScript", "#!/bin/sh\necho bonjour\n", "script"},
                    KindCase{"InterpreterWithBlank", "#! /usr/bin/env python3\n", "script"},
                    KindCase{"ScriptMarkAlone", "#!", ""}, KindCase{"Comment", "# !x\n", ""},
                    KindCase{"WindowsProgram", "MZ\x90", "PE"},
                    KindCase{"Text", "Bonjour, ceci est un texte.\n", ""},
                    KindCase{"Empty", "", ""}),
    test::CaseName());

struct IndicatorCase {
  std::string name;
  std::string text;
  std::vector<std::string> found;
};

void PrintTo(const IndicatorCase& c, std::ostream* out) {
  *out << c.name;
}

class Indicators : public testing::TestWithParam<IndicatorCase> {};

TEST_P(Indicators, AreFoundWhateverTheirCaseAndReportedSorted) {
  EXPECT_EQ(indicators_in({GetParam().text}), GetParam().found);
}

std::string upper_ascii(std::string text) {
  // std::toupper works per byte through the current C locale, so only the ASCII letters of the
  // indicators change.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string lower_ascii(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// One case per table entry: the upper-cased indicator sits between other words. An entry ending in
// "://" gets a mixed-case host, since a bare scheme is not reported. The expected result is the
// table spelling plus the lower-cased host, and the cases are named Indicator1, Indicator2 and so
// on.
std::vector<IndicatorCase> each_indicator() {
  std::vector<IndicatorCase> cases;
  for (std::size_t i = 0; i < kSandboxIndicators.size(); ++i) {
    const std::string indicator(kSandboxIndicators[i]);
    // An address counts with its host.
    const std::string host = indicator.ends_with("://") ? "Exemple.org" : "";
    cases.push_back({"Indicator" + std::to_string(i + 1),
                     "xx " + upper_ascii(indicator) + host + " yy",
                     {indicator + lower_ascii(host)}});
  }
  return cases;
}

// Matching ignores case and reports the table spelling, sorted by bytes so upper-case initials
// come first. "iex" counts only with its blank. A scheme counts only with a host, given in lower
// case without path or final dot, and only the first host per scheme is kept. The Kelvin sign
// lowers to k, while invalid bytes break a word.
INSTANTIATE_TEST_SUITE_P(
    Texts, Indicators,
    testing::Values(
        IndicatorCase{"None", "a harmless text", {}},
        IndicatorCase{"UpperCaseCounts", "RUN POWERSHELL NOW", {"powershell"}},
        IndicatorCase{"IexNeedsTheBlank", "iex(foo) IEX", {}},
        IndicatorCase{"IexWithBlank", "iex foo", {"IEX "}},
        IndicatorCase{"BothSchemes", "http://a https://b", {"http://a", "https://b"}},
        IndicatorCase{"BareScheme", "voir https:// ou http://", {}},
        IndicatorCase{"SchemeWithoutHost", "https:///chemin http://:80 https://.", {}},
        IndicatorCase{"FirstHostNamed",
                      "https:// puis https://WWW.Example.org/page https://b.net",
                      {"https://www.example.org"}},
        IndicatorCase{"HostEndingASentence", "Voir http://exemple.fr.", {"http://exemple.fr"}},
        IndicatorCase{"SortedByBytes", "vssadmin -enc cmd.exe", {"-enc", "cmd.exe", "vssadmin"}},
        IndicatorCase{"UpperInitialsFirst",
                      "virtualalloc schtasks createremotethread",
                      {"CreateRemoteThread", "VirtualAlloc", "schtasks"}},
        IndicatorCase{
            "RunKey", "Software\\Microsoft\\Windows\\CurrentVersion\\Run", {"CurrentVersion\\Run"}},
        IndicatorCase{"KelvinSignLowersToK", "schtas\u212As", {"schtasks"}},
        IndicatorCase{"InvalidBytesBetween", "power\xffshell cmd\xfe.exe", {}}),
    test::CaseName());

// A second instantiation of the same suite; the Table prefix keeps its case names apart from the
// Texts ones.
INSTANTIATE_TEST_SUITE_P(Table, Indicators, testing::ValuesIn(each_indicator()), test::CaseName());

TEST(IndicatorsAcrossPieces, MatchAsIfTheTextWereWhole) {
  EXPECT_EQ(indicators_in({"xxpower", "SHELLyy"}), (std::vector<std::string>{"powershell"}));
  // The Kelvin sign's three bytes split over two pieces.
  EXPECT_EQ(indicators_in({"schtas\xE2\x84", "\xAAs"}), (std::vector<std::string>{"schtasks"}));
  // Four one-letter pieces must still build "iex" with its blank.
  EXPECT_EQ(indicators_in({"i", "e", "x", " "}), (std::vector<std::string>{"IEX "}));
  // The host is read on in the next pieces, and a scheme alone at the end
  // of a piece is not yet taken for a bare one.
  EXPECT_EQ(indicators_in({"https://", "exem", "ple.org/x"}),
            (std::vector<std::string>{"https://exemple.org"}));
  EXPECT_EQ(indicators_in({"x https://exem", "ple.org"}),
            (std::vector<std::string>{"https://exemple.org"}));
  // The blank in the next piece shows the scheme is bare, so nothing is reported.
  EXPECT_EQ(indicators_in({"x https://", " "}), std::vector<std::string>{});
  // A host longer than a host can be is cut where hosts end.
  const std::string long_host(300, 'a');
  // 300 letters split 100 + 200 after the scheme give a host cut to its first 253 characters.
  EXPECT_EQ(indicators_in({"http://" + long_host.substr(0, 100), long_host.substr(100)}),
            (std::vector<std::string>{"http://" + long_host.substr(0, 253)}));
}

TEST(SandboxDetections, NameTheFamilyInBrackets) {
  const std::vector<FileResult> results = {
      {"a", true, {{"Rule_A", "Fam", "high", ""}, {"Rule_B", "", "low", ""}}, {}},
      {"b", true, {{"Rule_C", "Other", "", ""}}, {}}};
  // Each detection becomes its name with the family in brackets, or the name alone when the family
  // is empty; the texts keep result order, then detection order within each result.
  EXPECT_EQ(sandbox_detection_texts(results),
            (std::vector<std::string>{"Rule_A (Fam)", "Rule_B", "Rule_C (Other)"}));
}

struct VerdictCase {
  std::string name;
  SandboxReport report;
  std::string verdict;
};

void PrintTo(const VerdictCase& c, std::ostream* out) {
  *out << c.name;
}

class Verdict : public testing::TestWithParam<VerdictCase> {};

TEST_P(Verdict, FirstRuleThatHoldsDecides) {
  // The cases show the order. Any detection gives "Malveillant". Otherwise an executable with
  // entropy above 7.2, where 7.2 itself is not enough, or more than three indicators give
  // "Suspect". Anything else is "Propre", even high entropy without an executable.
  EXPECT_EQ(sandbox_verdict(GetParam().report), GetParam().verdict);
}

// Sets only the fields the verdict reads; the indicators and detections are placeholders that only
// their count matters for.
SandboxReport report(bool is_pe, double entropy, std::size_t iocs, std::size_t detections) {
  SandboxReport r;
  r.is_pe = is_pe;
  r.entropy = entropy;
  r.iocs.assign(iocs, "x");
  r.detections.assign(detections, "d");
  return r;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, Verdict,
    testing::Values(VerdictCase{"Detection", report(false, 0.0, 0, 1), "Malveillant"},
                    VerdictCase{"PackedExecutable", report(true, 7.3, 0, 0), "Suspect"},
                    VerdictCase{"EntropyExactlyAtTheLimit", report(true, 7.2, 0, 0), "Propre"},
                    VerdictCase{"HighEntropyNoExecutable", report(false, 7.9, 0, 0), "Propre"},
                    VerdictCase{"FourIndicators", report(false, 0.0, 4, 0), "Suspect"},
                    VerdictCase{"ThreeIndicators", report(false, 0.0, 3, 0), "Propre"},
                    VerdictCase{"Nothing", report(false, 0.0, 0, 0), "Propre"}),
    test::CaseName());

class SandboxFile : public testing::Test {
 protected:
  std::filesystem::path sandbox_folder() const { return data_folder() / "sandbox"; }
  // A missing folder counts as empty; exists reports false on an error too, so that also counts as
  // empty.
  bool sandbox_is_empty() const {
    std::error_code error;
    return !std::filesystem::exists(sandbox_folder(), error) ||
           std::filesystem::is_empty(sandbox_folder(), error);
  }
  test::TempFolder tree;
};

TEST_F(SandboxFile, InfectedFileIsMalwareAndItsCopyIsGone) {
  // The expected size is 2 for "MZ", plus the EICAR text, plus 11 for " powershell".
  const auto file = tree.write("sample.exe", "MZ" + test::eicar_text() + " powershell");
  const SandboxReport r = sandbox_analyze_file(file.string());
  EXPECT_EQ(r.file_name, "sample.exe");
  EXPECT_EQ(r.size_bytes, 2 + test::eicar_text().size() + 11);
  EXPECT_TRUE(r.is_pe);
  EXPECT_EQ(r.detections, (std::vector<std::string>{"EICAR_Test_File (Test)"}));
  EXPECT_EQ(r.iocs, (std::vector<std::string>{"powershell"}));
  EXPECT_EQ(r.verdict, "Malveillant");
  EXPECT_FALSE(r.error.has_value());
  // The analysed file must still be there, and no copy may remain in the sandbox folder.
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_TRUE(sandbox_is_empty());
}

// A program of this host is an executable like a Windows one: packed, it is
// suspect.
TEST_F(SandboxFile, LinuxProgramsAreExecutables) {
  // Each file ends with 64 rounds of every byte value, so the entropy is far above 7.2 whatever
  // the short header. The kind alone decides between "Suspect" and "Propre", and is_pe is true for
  // every kind, not only PE.
  const struct {
    std::string name;
    std::string content;
    std::string kind;
  } files[] = {
      {"programme", elf("\x02\x01\x01") + all_byte_values(64), "ELF"},
      {"script.sh", "#!/bin/sh\n" + all_byte_values(64), "script"},
      {"setup.exe", "MZ\x90" + all_byte_values(64), "PE"},
      {"notes.bin", "texte " + all_byte_values(64), ""},
  };
  for (const auto& file : files) {
    const SandboxReport r = sandbox_analyze_file(tree.write(file.name, file.content).string());
    EXPECT_EQ(r.executable_kind, file.kind) << file.name;
    EXPECT_EQ(r.is_pe, !file.kind.empty()) << file.name;
    EXPECT_EQ(r.verdict, file.kind.empty() ? "Propre" : "Suspect") << file.name;
  }
}

TEST_F(SandboxFile, EmptyFileIsClean) {
  // Zero size and zero entropy, no kind, no indicator, and nothing left in the sandbox folder.
  const SandboxReport r = sandbox_analyze_file(tree.write("empty", "").string());
  EXPECT_EQ(r.size_bytes, 0u);
  EXPECT_EQ(r.entropy, 0.0);
  EXPECT_FALSE(r.is_pe);
  EXPECT_TRUE(r.iocs.empty());
  EXPECT_EQ(r.verdict, "Propre");
  EXPECT_TRUE(sandbox_is_empty());
}

TEST_F(SandboxFile, UnreadablePathGivesTheErrorForm) {
  // The sandbox folder is removed first. The final check then shows that a failed read never
  // creates it.
  std::filesystem::remove_all(sandbox_folder());
  // A missing file and a folder must both give the error form. Only the file name, the "Erreur"
  // verdict and the error are set, and every other field stays at its default.
  for (const std::filesystem::path& path : {tree / "missing.bin", tree.path()}) {
    const SandboxReport r = sandbox_analyze_file(path.string());
    SandboxReport expected;
    expected.file_name = path.filename().string();
    expected.verdict = "Erreur";
    expected.error = r.error;
    EXPECT_EQ(r, expected);
    ASSERT_TRUE(r.error.has_value());
    EXPECT_TRUE(r.error->starts_with("Lecture impossible : ")) << *r.error;
    EXPECT_TRUE(r.error->ends_with(")")) << *r.error;
  }
  // The full text for a missing file is fixed, the system message and error number included.
  EXPECT_EQ(sandbox_analyze_file((tree / "missing.bin").string()).error,
            "Lecture impossible : Fichier ou dossier introuvable (os error 2)");
  EXPECT_FALSE(std::filesystem::exists(sandbox_folder()));
}

TEST_F(SandboxFile, FileInsideTheSandboxFolderSurvives) {
  // A file already inside the sandbox folder is read where it lies and left unchanged. After the
  // test deletes it, the folder must hold nothing else.
  std::filesystem::create_directories(sandbox_folder());
  const std::filesystem::path own = sandbox_folder() / "mine.txt";
  { std::ofstream(own) << "cmd.exe"; }
  const SandboxReport r = sandbox_analyze_file(own.string());
  EXPECT_EQ(r.iocs, (std::vector<std::string>{"cmd.exe"}));
  EXPECT_EQ(test::read_file(own), "cmd.exe");
  std::filesystem::remove(own);
  EXPECT_TRUE(sandbox_is_empty());
}

// The rules read the first `cap` bytes; a threat and an indicator lie just
// past them, several of the reader's chunks in. With the cap past the threat
// too, the rules find it: the threat is one the rules know wherever it lies.
TEST_F(SandboxFile, ContentBeyondTheReadCapCountsForEverythingButTheRules) {
  // 3 MiB plus 5 bytes of 'a', so the EICAR text and the indicator begin just past the cap,
  // several read chunks in. The first pass uses this cap and the second the whole size.
  constexpr std::uint64_t kCap = 3 * 1024 * 1024 + 5;
  const std::string content = std::string(kCap, 'a') + test::eicar_text() + "bitsadmin";
  const auto file = tree.write("big", content);
  for (const std::uint64_t cap : {kCap, std::uint64_t{content.size()}}) {
    SCOPED_TRACE(cap);
    const SandboxReport r = sandbox_analyze_file(file.string(), cap);
    EXPECT_EQ(r.size_bytes, content.size());
    EXPECT_EQ(r.iocs, (std::vector<std::string>{"bitsadmin"}));
    EXPECT_GT(r.entropy, 0.0);
    // Only with the whole size as cap do the rules see the EICAR text; size, entropy and
    // indicators are the same in both passes.
    EXPECT_EQ(r.detections.empty(), cap == kCap) << testing::PrintToString(r.detections);
    EXPECT_TRUE(sandbox_is_empty());
  }
}

}  // namespace
}  // namespace talvo
