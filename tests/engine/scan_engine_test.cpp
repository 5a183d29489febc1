/*
 * Exercises the scan engine from the outside by building small file trees in a fresh temporary
 * folder per test and checking the ScanSummary that scan_path_silent, scan_path_with_progress and
 * the two USB walks return. The cases cover paths refused before any read, the walk's rules for
 * skipped folders, extensions, links, pipes and non-UTF-8 names, the per-file read cap, and the
 * JSON form of a summary. ProgressScan adds a manual clock and shared counters so that progress
 * events, the time budget, generation staleness and the 30-second USB limit can be driven without
 * real waiting. Thread count is a process-wide setting that UnreadParts changes and resets around
 * each case.
 */
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/scan_engine.h"
#include "engine/scan_generation.h"
#include "engine/scan_threads.h"
#include "kit/case_name.h"
#include "kit/exclusions.h"
#include "kit/recording_sink.h"
#include "kit/sample_text.h"
#include "kit/temp_folder.h"
#include "platform/base/unicode.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::eicar_text;
using test::TempFolder;

constexpr std::string_view kInfected = "<infected>";

// A fresh tree per case; files whose content is kInfected get the EICAR text.
class EngineScan : public testing::Test {
 protected:
  // Joins onto the tree without creating anything, so it also names paths that must not exist yet,
  // such as a FIFO or link target.
  std::string at(std::string_view relative) const { return (tree / relative).native(); }

  // Returns the absolute path written, so a test can hand it straight to a scan or compare it with
  // a result path.
  std::string write(std::string_view relative, std::string_view content) const {
    return tree.write(relative, content == kInfected ? eicar_text() : std::string(content))
        .native();
  }

  // Paths of the infected files, relative to the tree, sorted.
  std::vector<std::string> infected(const ScanSummary& summary) const {
    // Takes every entry of summary.results, not only those flagged infected; the tests rely on
    // results holding only detected files.
    std::vector<std::string> paths;
    for (const FileResult& result : summary.results) {
      // Relative to the tree so expectations stay independent of the temporary folder's location.
      paths.push_back(fs::path(result.path).lexically_relative(tree.path()).native());
    }
    // Sorted because walk order, and with several threads result order, is not fixed.
    std::sort(paths.begin(), paths.end());
    return paths;
  }

  TempFolder tree;
};

void make_fifo(const std::string& path) {
  // The name is wrapped in single quotes for the shell, so blanks in the path are kept. On failure
  // ASSERT_EQ only leaves this helper; the calling test carries on.
  ASSERT_EQ(std::system(("mkfifo '" + path + "'").c_str()), 0);
}

// A refusal means the error is set and nothing at all was counted or reported.
void expect_refused(const ScanSummary& summary, const std::string& error) {
  EXPECT_EQ(summary.error, error);
  EXPECT_EQ(summary.files_scanned, 0u);
  EXPECT_EQ(summary.threats_found, 0u);
  EXPECT_EQ(summary.bytes_scanned, 0u);
  EXPECT_TRUE(summary.results.empty());
}

using EngineRefusal = EngineScan;

TEST_F(EngineRefusal, MissingPathIsNamedWithoutBlankBeforeTheColon) {
  const std::string missing = at("nothing here");
  // The message echoes the path exactly as given, directly after the fixed prefix.
  expect_refused(scan_path_silent(missing, kUserScanReadCap), "Chemin introuvable: " + missing);
}

TEST_F(EngineRefusal, FifoGivenDirectlyIsNeitherFileNorFolder) {
  const std::string fifo = at("pipe");
  make_fifo(fifo);
  // A FIFO passed as the target gets the same answer as a missing path, so it is never opened.
  expect_refused(scan_path_silent(fifo, kUserScanReadCap), "Chemin introuvable: " + fifo);
}

TEST_F(EngineRefusal, ExcludedPathIsAnsweredAsPassedAndNotRead) {
  write("a.txt", kInfected);
  const test::ScopedExclusions exclusions({tree.path().native()});
  // The trailing slash shows the message repeats the path as passed rather than a normalized form.
  const std::string passed = tree.path().native() + "/";
  expect_refused(scan_path_silent(passed, kUserScanReadCap),
                 passed +
                     " fait partie de vos exclusions (Paramètres → Exclusions) : il n'a pas été "
                     "analysé.");
  // A file inside an excluded folder is refused too, not only the folder itself.
  EXPECT_TRUE(scan_path_silent(at("a.txt"), kUserScanReadCap).error);
}

TEST_F(EngineScan, ExcludedFolderAndFileInsideTheTreeAreLeftOut) {
  write("kept/a", kInfected);
  write("private/b", kInfected);
  write("kept/secret", kInfected);
  const test::ScopedExclusions exclusions({at("private"), at("kept/secret")});
  // Exclusions apply inside a walk by prefix: private/b and the single file kept/secret are
  // dropped, leaving kept/a as the only file counted.
  const ScanSummary summary = scan_path_silent(tree.path().native(), kUserScanReadCap);
  EXPECT_EQ(summary.error, std::nullopt);
  EXPECT_EQ(summary.files_scanned, 1u);
  EXPECT_EQ(infected(summary), std::vector<std::string>{"kept/a"});
}

struct WalkCase {
  std::string name;
  std::string root;  // relative to the tree
  // Pairs of relative path and content; content equal to kInfected becomes the EICAR text.
  std::vector<std::pair<std::string, std::string>> files;
  std::uint64_t files_scanned;
  std::vector<std::string> infected;
  // Keys are lowercase folder names mapped to how many folders of that name were skipped; defaults
  // to empty.
  std::map<std::string, std::uint64_t> skipped_folders{};
};

// Lets gtest print a case by its name alone instead of dumping every field.
void PrintTo(const WalkCase& c, std::ostream* os) {
  *os << c.name;
}

class FolderScan : public EngineScan, public testing::WithParamInterface<WalkCase> {};

TEST_P(FolderScan, ReadsTheFilesThatAreNotSkipped) {
  for (const auto& [relative, content] : GetParam().files) write(relative, content);
  // Needed for EmptyFolder, whose root has no files to create it; for other roots the folder
  // already exists.
  fs::create_directories(at(GetParam().root));
  const ScanSummary summary = scan_path_silent(at(GetParam().root), kUserScanReadCap);
  EXPECT_EQ(summary.error, std::nullopt);
  EXPECT_EQ(summary.files_scanned, GetParam().files_scanned);
  EXPECT_EQ(summary.threats_found, GetParam().infected.size());
  EXPECT_EQ(infected(summary), GetParam().infected);
  EXPECT_EQ(summary.skipped_folders, GetParam().skipped_folders);
}

INSTANTIATE_TEST_SUITE_P(
    Trees, FolderScan,
    testing::Values(
        WalkCase{"Nested",
                 "",
                 {{"a", "x"}, {"s/b", "<infected>"}, {"s/t/u/c", "<infected>"}},
                 3,
                 {"s/b", "s/t/u/c"}},
        WalkCase{"SkippedFolderNamesInAnyCase",
                 "",
                 {{"Node_Modules/a", "<infected>"},
                  {"BUILD/b", "<infected>"},
                  {"src/.Git/c", "<infected>"},
                  {"src/d", "<infected>"}},
                 1,
                 {"src/d"},
                 {{".git", 1}, {"build", 1}, {"node_modules", 1}}},
        WalkCase{"SkippedExtensions",
                 "",
                 {{"a.pdb", "<infected>"}, {"b.OBJ", "<infected>"}, {"c.yar", "x"}, {"d.txt", "x"}},
                 1,
                 {}},
        WalkCase{
            "RootWithSkippedName", "Target", {{"Target/a", "<infected>"}}, 0, {}, {{"target", 1}}},
        WalkCase{"EmptyFolder", "empty", {}, 0, {}},
        WalkCase{"NamesThatAreNotUtf8",
                 "",
                 {{"d\xff/e\xfe.txt", "<infected>"}, {"build\xff/f", "<infected>"}},
                 2,
                 {"build\uFFFD/f", "d\uFFFD/e\uFFFD.txt"}}),
    test::CaseName());

// The byte 0xff in the name comes back as U+FFFD, so the result path is valid text and JSON
// serialization does not throw.
TEST_F(EngineScan, InvalidNamesReachTheResultAsText) {
  write("\xff.txt", kInfected);
  const ScanSummary summary = scan_path_silent(tree.path().native(), kUserScanReadCap);
  ASSERT_EQ(summary.results.size(), 1u);
  EXPECT_EQ(summary.results[0].path, tree.path().native() + "/\uFFFD.txt");
  EXPECT_NO_THROW(to_compact_json(scan_summary_to_json(summary)));
}

struct DirectCase {
  std::string name;
  std::string relative;
  std::string content;
  std::uint64_t bytes;
  std::uint64_t threats;
};

void PrintTo(const DirectCase& c, std::ostream* os) {
  *os << c.name;
}

class FileScan : public EngineScan, public testing::WithParamInterface<DirectCase> {};

// Skip rules for extensions and folder names apply only during a walk; a file passed directly is
// always read.
TEST_P(FileScan, ReadsAFileGivenDirectlyWhateverItsName) {
  const std::string file = write(GetParam().relative, GetParam().content);
  const ScanSummary summary = scan_path_silent(file, kUserScanReadCap);
  EXPECT_EQ(summary.error, std::nullopt);
  EXPECT_EQ(summary.files_scanned, 1u);
  EXPECT_EQ(summary.bytes_scanned, GetParam().bytes);
  EXPECT_EQ(summary.threats_found, GetParam().threats);
}

INSTANTIATE_TEST_SUITE_P(
    Files, FileScan,
    testing::Values(DirectCase{"SkippedExtension", "a.pdb", "<infected>", 68, 1},
                    DirectCase{"InsideNodeModules", "node_modules/a", "<infected>", 68, 1},
                    DirectCase{"Empty", "empty", "", 0, 0},
                    DirectCase{"Clean", "clean", "hello", 5, 0}),
    test::CaseName());

// Links are followed when they are the target itself, both to a folder and to a file.
TEST_F(EngineScan, LinkGivenAsThePathIsFollowed) {
  write("real/a", kInfected);
  fs::create_directory_symlink(at("real"), at("link"));
  fs::create_symlink(at("real/a"), at("file-link"));
  EXPECT_EQ(scan_path_silent(at("link"), kUserScanReadCap).threats_found, 1u);
  EXPECT_EQ(scan_path_silent(at("file-link"), kUserScanReadCap).threats_found, 1u);
}

// What a scan leaves unread is counted, whether one thread reads the tree or
// several do.
class UnreadParts : public EngineScan, public testing::WithParamInterface<std::size_t> {
 protected:
  // Each case runs once with one thread and once with four.
  void SetUp() override { set_scan_threads(GetParam()); }
  // Resets the process-wide setting so later tests do not inherit this case's thread count.
  void TearDown() override { set_scan_threads(0); }
};

// Tree read: the node_modules, .git and build folders are skipped, each counted once even though
// build holds two files; builds/e is read since only exact names are skipped. Of the root files,
// over at 101 bytes exceeds the cap of 100 and is counted both as scanned and as over cap, while
// at-cap at exactly 100 is not over. That gives 3 files scanned.
TEST_P(UnreadParts, SkippedFoldersAndFilesPastTheCapAreCounted) {
  write("node_modules/a/b.js", "x");
  write("src/.git/HEAD", "x");
  write("build/c", "x");
  write("build/d", "x");
  write("builds/e", "x");
  write("over", std::string(101, 'a'));
  write("at-cap", std::string(100, 'a'));
  const ScanSummary summary = scan_path_silent(tree.path().native(), 100);
  EXPECT_EQ(summary.files_scanned, 3u);
  EXPECT_EQ(summary.skipped_folders,
            (std::map<std::string, std::uint64_t>{{".git", 1}, {"build", 1}, {"node_modules", 1}}));
  EXPECT_EQ(summary.files_over_cap, 1u);
  EXPECT_EQ(summary.unreadable_files, 0u);
}

INSTANTIATE_TEST_SUITE_P(Threads, UnreadParts, testing::Values(1u, 4u));

// A kernel attribute that can only be written: even root cannot read it.
std::optional<fs::path> write_only_kernel_file() {
  // Returns the first candidate that exists as a regular file whose mode is exactly owner-write; a
  // failed status is skipped, not reported.
  for (const char* candidate :
       {"/sys/bus/pci/rescan", "/sys/kernel/mm/ksm/run", "/sys/power/wakeup_count"}) {
    std::error_code error;
    const fs::file_status status = fs::status(candidate, error);
    if (!error && fs::is_regular_file(status) && status.permissions() == fs::perms::owner_write) {
      return fs::path(candidate);
    }
  }
  return std::nullopt;
}

TEST_F(EngineScan, AFileThatCannotBeReadIsCountedNotScanned) {
  const std::optional<fs::path> locked = write_only_kernel_file();
  // Hosts without such a file skip the test rather than fail it.
  if (!locked) GTEST_SKIP() << "no write-only kernel attribute on this host";
  const ScanSummary summary = scan_path_silent(locked->native(), kUserScanReadCap);
  EXPECT_EQ(summary.error, std::nullopt);
  EXPECT_EQ(summary.files_scanned, 0u);
  // A file that fails to open raises unreadable_files and leaves files_scanned at 0, with no error
  // on the summary.
  EXPECT_EQ(summary.unreadable_files, 1u);
}

TEST_F(EngineScan, TreeHazardsAreWalkedPastWithoutHanging) {
  write("inside/a", "clean");
  write("outside/b", kInfected);
  make_fifo(at("inside/pipe"));
  fs::create_directory_symlink(at("inside"), at("inside/loop"));
  fs::create_symlink(at("outside/b"), at("inside/link-to-infected"));
  fs::create_symlink(at("gone"), at("inside/dangling"));
  // Only inside/a is read. The pipe is not opened, the loop link does not cause endless recursion,
  // the dangling link is ignored, and the link to outside/b is not followed, so the infected file
  // outside the root is never matched.
  const ScanSummary summary = scan_path_silent(at("inside"), kUserScanReadCap);
  EXPECT_EQ(summary.error, std::nullopt);
  EXPECT_EQ(summary.files_scanned, 1u);
  EXPECT_EQ(summary.threats_found, 0u);
}

struct CapCase {
  std::string name;
  std::size_t offset;  // where the EICAR text starts
  std::uint64_t cap;
  std::uint64_t threats;
};

void PrintTo(const CapCase& c, std::ostream* os) {
  *os << c.name;
}

class ReadCap : public EngineScan, public testing::WithParamInterface<CapCase> {};

TEST_P(ReadCap, OnlyTheHeadIsReadAndMatched) {
  // The file is offset + 68 + 4 bytes, always longer than the cap, so bytes_scanned equals the cap
  // in each case.
  const std::string file = write("f", std::string(GetParam().offset, 'a') + eicar_text() + "tail");
  const ScanSummary summary = scan_path_silent(file, GetParam().cap);
  EXPECT_EQ(summary.bytes_scanned, GetParam().cap);
  EXPECT_EQ(summary.threats_found, GetParam().threats);
}

INSTANTIATE_TEST_SUITE_P(Caps, ReadCap,
                         testing::Values(CapCase{"StringEndsAtTheCap", 32, 100, 1},
                                         CapCase{"StringCrossesTheCap", 33, 100, 0},
                                         CapCase{"StringBeyondTheCap", 200, 100, 0}),
                         test::CaseName());

TEST_F(EngineScan, StringBeyondTheUserCapIsNotFound) {
  const std::string file = at("large.bin");
  {
    // Sparse: only the EICAR text after the cap takes room.
    std::ofstream out(file, std::ios::binary);
    // Seeking to the cap leaves a hole, so the file is 64 MiB plus 68 bytes without writing the
    // zeros.
    out.seekp(static_cast<std::streamoff>(kUserScanReadCap));
    out << eicar_text();
  }
  const ScanSummary summary = scan_path_silent(file, kUserScanReadCap);
  EXPECT_EQ(summary.files_scanned, 1u);
  // kUserScanReadCap is 67,108,864 bytes; exactly that much is read and the string starting there
  // is missed.
  EXPECT_EQ(summary.bytes_scanned, 67'108'864u);
  EXPECT_EQ(summary.threats_found, 0u);
  EXPECT_EQ(summary.files_over_cap, 1u);
}

TEST_F(EngineScan, FileMatchingTwoRulesGivesOneResultInRuleOrder) {
  // The keylogger text comes before the EICAR text in the file, yet EICAR_Test_File is listed
  // first, so detections follow rule order, not position in the file.
  const std::string file =
      write("two", test::joined({"WH_KEY", "BOARD_LL GetAsync", "KeyState "}) + eicar_text());
  const ScanSummary summary = scan_path_silent(file, kUserScanReadCap);
  EXPECT_EQ(summary.threats_found, 1u);
  ASSERT_EQ(summary.results.size(), 1u);
  EXPECT_EQ(summary.results[0].path, file);
  EXPECT_TRUE(summary.results[0].infected);
  ASSERT_EQ(summary.results[0].detections.size(), 2u);
  EXPECT_EQ(summary.results[0].detections[0].rule, "EICAR_Test_File");
  EXPECT_EQ(summary.results[0].detections[1].rule, "Keylogger_Indicators");
}

TEST(ScanSummaryJson, CarriesAllKeysInOrder) {
  // How the file was found stays out of the JSON form.
  // So does the member a detection names, which its description carries.
  ScanSummary summary{2,
                      1,
                      70,
                      5,
                      {{"/d/a", true, {{"R", "F", "S", "D", "m.txt"}}, {"/d", "a", 1, 2}, true}},
                      std::nullopt,
                      {{"node_modules", 3}, {".git", 1}},
                      2,
                      4,
                      "/d/b.zip → c.bin : chiffré",
                      3};
  // skipped_folders is emitted in key order, .git before node_modules, whatever order it was built
  // in; left_in_place, never set above, comes out as an empty string.
  EXPECT_EQ(to_compact_json(scan_summary_to_json(summary)),
            R"({"files_scanned":2,"threats_found":1,"bytes_scanned":70,"duration_ms":5,)"
            R"("results":[{"path":"/d/a","infected":true,"detections":)"
            R"([{"rule":"R","family":"F","severity":"S","description":"D"}],"quarantined":true,)"
            R"("left_in_place":""}],)"
            R"("error":null,"skipped_folders":{".git":1,"node_modules":3},"files_over_cap":2,)"
            R"("unreadable_files":4,"unscanned_reason":"/d/b.zip → c.bin : chiffré",)"
            R"("unscanned_members":3})");
  // A default summary with only error set shows the empty forms: zeros, empty array and object,
  // and an empty unscanned_reason.
  summary = ScanSummary{};
  summary.error = "x";
  EXPECT_EQ(to_compact_json(scan_summary_to_json(summary)),
            R"({"files_scanned":0,"threats_found":0,"bytes_scanned":0,"duration_ms":0,)"
            R"("results":[],"error":"x","skipped_folders":{},"files_over_cap":0,)"
            R"("unreadable_files":0,"unscanned_reason":"","unscanned_members":0})");
}

// The time stands still unless a test moves it.
struct ManualClock {
  Instant now = Instant{} + 1h;
  ClockReader reader() {
    // Captures this, so the ManualClock must outlive every reader handed to a scan; ProgressScan
    // keeps it as a member for that reason.
    return [this] { return now; };
  }
};

class ProgressScan : public EngineScan {
 protected:
  ScanProgressContext context(std::optional<std::uint64_t> budget = std::nullopt) {
    // The context is seen to update done and last_emit in this fixture, so each call shares these
    // members across scans.
    return ScanProgressContext{done,      generation, budget,           started,
                               last_emit, sink,       "Analyse rapide", clock.reader()};
  }

  UsbProgressContext usb_context() {
    return UsbProgressContext{generation, last_emit, sink, "Analyse USB", clock.reader()};
  }

  void write_three_infected() {
    for (const char* name : {"a", "b", "c"}) write(name, kInfected);
  }

  ManualClock clock;
  // A snapshot of the global generation; bumping only this copy makes the context stale without
  // touching other tests.
  std::uint64_t generation = scan_generation.load();
  std::uint64_t done = 0;
  // Declared after clock so clock.now is already set when these are initialized.
  Instant started = clock.now;
  Instant last_emit = clock.now;
  test::RecordingSink sink;
};

TEST_F(ProgressScan, NoEventWithin200Milliseconds) {
  write_three_infected();
  // 199 ms since last_emit is below the 200 ms interval, and the clock does not move during the
  // scan, so no event fires for any file.
  clock.now += 199ms;
  const ScanSummary summary =
      scan_path_with_progress(tree.path().native(), kUserScanReadCap, context());
  EXPECT_EQ(summary.threats_found, 3u);
  EXPECT_EQ(done, 3u);
  EXPECT_TRUE(sink.events.empty());
}

TEST_F(ProgressScan, OneEventPerIntervalWithTheRunCount) {
  const std::string file = write("a", "clean");
  done = 5;  // files of the run's earlier targets
  clock.now += 200ms;
  // Exactly 200 ms has passed, so the first call emits one event with done already raised to 6 and
  // moves last_emit to now; the second call sees 0 ms since then and stays silent, leaving done at
  // 7.
  scan_path_with_progress(file, kUserScanReadCap, context());
  scan_path_with_progress(file, kUserScanReadCap, context());
  EXPECT_EQ(done, 7u);
  EXPECT_EQ(last_emit, clock.now);
  ASSERT_EQ(sink.events.size(), 1u);
  EXPECT_EQ(sink.events[0].name, "scan_progress");
  EXPECT_EQ(to_compact_json(sink.events[0].payload),
            to_compact_json(Json{{"file", file}, {"done", 6}, {"label", "Analyse rapide"}}));
}

struct StopCase {
  std::string name;
  std::optional<std::uint64_t> budget;
  std::chrono::milliseconds elapsed;
  bool stale;
  std::uint64_t files_scanned;
  std::uint64_t threats;
};

void PrintTo(const StopCase& c, std::ostream* os) {
  *os << c.name;
}

class RunStop : public ProgressScan, public testing::WithParamInterface<StopCase> {};

TEST_P(RunStop, EndsTheWalkWithTheLastFileCountedButNotMatched) {
  write_three_infected();
  // A generation that no longer matches the global one marks the run as stopped.
  if (GetParam().stale) generation += 1;
  clock.now += GetParam().elapsed;
  // Setting last_emit to now keeps progress events out of the way.
  last_emit = clock.now;
  const ScanSummary summary =
      scan_path_with_progress(tree.path().native(), kUserScanReadCap, context(GetParam().budget));
  EXPECT_EQ(summary.files_scanned, GetParam().files_scanned);
  EXPECT_EQ(done, GetParam().files_scanned);
  EXPECT_EQ(summary.bytes_scanned, 68 * GetParam().files_scanned);
  EXPECT_EQ(summary.threats_found, GetParam().threats);
}

INSTANTIATE_TEST_SUITE_P(Tests, RunStop,
                         testing::Values(StopCase{"StaleGeneration", std::nullopt, 0ms, true, 1, 0},
                                         StopCase{"BudgetSpent", 120, 120s, false, 1, 0},
                                         StopCase{"BudgetAlmostSpent", 120, 119'999ms, false, 3, 3},
                                         StopCase{"NoBudget", std::nullopt, 10h, false, 3, 3}),
                         test::CaseName());

// The staleness check also applies when the target is one file, not only during a walk.
TEST_F(ProgressScan, StaleGenerationStopsAFileGivenDirectly) {
  const std::string file = write("a", kInfected);
  generation += 1;
  const ScanSummary summary = scan_path_with_progress(file, kUserScanReadCap, context());
  EXPECT_EQ(summary.files_scanned, 1u);
  EXPECT_EQ(summary.threats_found, 0u);
}

class UsbStop : public ProgressScan, public testing::WithParamInterface<StopCase> {};

TEST_P(UsbStop, EndsAfter30SecondsOrWhenStale) {
  write_three_infected();
  if (GetParam().stale) generation += 1;
  // The 30-second limit is measured from this start, not from the fixture's started or last_emit.
  const Instant start = clock.now;
  clock.now += GetParam().elapsed;
  const ScanSummary summary = scan_path_with_progress_usb_watch(
      tree.path().native(), kUsbScanReadCap, kUsbScanDepth, start, usb_context());
  EXPECT_EQ(summary.files_scanned, GetParam().files_scanned);
  EXPECT_EQ(summary.threats_found, GetParam().threats);
}

INSTANTIATE_TEST_SUITE_P(
    Tests, UsbStop,
    testing::Values(StopCase{"Within30Seconds", std::nullopt, 29'999ms, false, 3, 3},
                    StopCase{"After30Seconds", std::nullopt, 30s, false, 1, 0},
                    StopCase{"StaleGeneration", std::nullopt, 0ms, true, 1, 0}),
    test::CaseName());

TEST_F(ProgressScan, UsbWalkStopsBelowTheSecondLevel) {
  write("a", kInfected);
  write("sub/b", kInfected);
  write("sub/deeper/c", kInfected);
  const Instant start = clock.now;
  const ScanSummary limited = scan_path_with_progress_usb_cmd(tree.path().native(), kUsbScanReadCap,
                                                              kUsbScanDepth, start, usb_context());
  // With kUsbScanDepth the root and one folder below are read; sub/deeper/c is not reached.
  EXPECT_EQ(infected(limited), (std::vector<std::string>{"a", "sub/b"}));
  const ScanSummary unlimited = scan_path_with_progress_usb_cmd(
      tree.path().native(), kUsbScanReadCap, std::nullopt, start, usb_context());
  EXPECT_EQ(unlimited.files_scanned, 3u);
}

TEST_F(ProgressScan, UsbEventsCountTheFilesOfTheCall) {
  write("a", "clean");
  clock.now += 1s;
  // One second since last_emit passes the 200 ms interval, and start equal to now keeps the
  // 30-second limit far off.
  scan_path_with_progress_usb_watch(tree.path().native(), kUsbScanReadCap, kUsbScanDepth, clock.now,
                                    usb_context());
  ASSERT_EQ(sink.events.size(), 1u);
  // The USB context has no shared counter, so done counts only the files of this call: 1.
  EXPECT_EQ(sink.events[0].payload["done"], 1);
  EXPECT_EQ(sink.events[0].payload["label"], "Analyse USB");
}

}  // namespace
}  // namespace talvo
