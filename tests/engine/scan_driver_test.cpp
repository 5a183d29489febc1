/*
 * Runs whole scans through path_scan_job and run_scan against a headless application window. Each
 * test checks what the run leaves behind: window events, notices, history, stats, quarantine and
 * the returned ScanSummary. The ScanRun fixture clears history and quarantine before each test and
 * quarantine again after it, and events() settles the application before reading. SteppingClock
 * gives run_scan a clock that advances by a set step and calls a hook on a chosen reading. Tests
 * use it to cancel a run, start a newer one, or use up the quick-scan budget mid-walk. Severity
 * labels and payload key order are checked last.
 */
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "desktop/headless_application.h"
#include "engine/scan_driver.h"
#include "engine/scan_generation.h"
#include "engine/severity.h"
#include "french/figures.h"
#include "kit/archive_maker.h"
#include "kit/case_name.h"
#include "kit/exclusions.h"
#include "kit/recorded_notices.h"
#include "kit/sample_text.h"
#include "kit/temp_folder.h"
#include "platform/base/os_error.h"
#include "quarantine/quarantine_list.h"
#include "quarantine/quarantine_store.h"
#include "store/data_folder.h"
#include "store/history.h"
#include "store/stats.h"

namespace talvo {
namespace {

using desktop::HeadlessApplication;
using desktop::RecordedEvent;

// The first progress event of every run that starts, with done at 0; tests compare it byte for
// byte.
constexpr std::string_view kPreparingEvent =
    R"({"file":"Préparation de l'analyse…","done":0,"label":"Analyse"})";

// A clock that moves on by a fixed step at each reading, and can run a hook
// at a given reading: the way to cancel or start a scan in the middle of a run.
struct SteppingClock {
  // Zero by default, so time stands still unless a test sets a step.
  std::chrono::milliseconds step{0};
  int readings = 0;
  // -1 matches no reading, since the count starts at 1.
  int hook_at = -1;
  std::function<void()> hook;
  // Taken once, when the clock is built.
  Instant now = MonotonicClock::now();

  // Each call counts a reading, runs hook when the count equals hook_at, then moves now by step
  // and returns it. With a 50 s step the readings are start+50 s, +100 s and so on. The lambda
  // holds this, so the clock must outlive the run.
  ClockReader reader() {
    return [this] {
      if (++readings == hook_at && hook) hook();
      now += step;
      return now;
    };
  }
};

class ScanRun : public testing::Test {
 protected:
  // Each test starts with no history, an empty quarantine and a window named "main" to receive
  // events.
  void SetUp() override {
    history_clear();
    quarantine_clear_all();
    app->add_window("main");
    window = app->window("main");
  }
  void TearDown() override { quarantine_clear_all(); }

  std::vector<RecordedEvent> events() {
    // Settles first, so the events queued by the run are delivered before they are read.
    app->settle();
    return app->events();
  }
  std::vector<std::string> event_texts() {
    std::vector<std::string> texts;
    for (const RecordedEvent& event : events()) texts.push_back(event.event + " " + event.payload);
    return texts;
  }
  std::vector<Notice> recorded_notices() { return notices.notices(); }
  std::vector<std::string> history_titles() {
    std::vector<std::string> titles;
    for (const HistoryEvent& event : history_load()) titles.push_back(event.title);
    return titles;
  }
  // Writes the EICAR text, which the built-in rules flag; a name with folders puts the file below
  // them in the tree.
  std::filesystem::path infected(std::string_view name) {
    return tree.write(name, test::eicar_text());
  }

  test::TempFolder tree;
  std::shared_ptr<HeadlessApplication> app = HeadlessApplication::create();
  std::shared_ptr<desktop::Window> window;
  test::RecordedNotices notices;
};

TEST_F(ScanRun, FolderScanQuarantinesAndRecordsInOrder) {
  const auto first = infected("a/one.txt");
  const auto second = infected("b/two.txt");
  tree.write("clean.txt", "nothing here");
  const Stats before = stats_load();

  // Three files, two of them infected. Both go to quarantine as threat "Test" at level "Faible".
  // History lists "Analyse terminée" before the two threat entries. Stats grow by 3 files and 2
  // blocked threats.
  ScanSummary summary = path_scan_job(window, tree.path().string());

  EXPECT_EQ(summary.files_scanned, 3u);
  EXPECT_EQ(summary.threats_found, 2u);
  EXPECT_EQ(summary.results.size(), 2u);
  EXPECT_FALSE(summary.error.has_value());
  const std::vector<RecordedEvent> recorded = events();
  ASSERT_GE(recorded.size(), 2u);
  EXPECT_EQ(recorded.front().event, "scan_progress");
  EXPECT_EQ(recorded.front().payload, kPreparingEvent);
  EXPECT_EQ(recorded.back().event, "scan_done");
  EXPECT_EQ(recorded.back().payload, R"({"files":3,"threats":2,"unread":0,"label":"Analyse"})");

  EXPECT_EQ(quarantine_list().entries.size(), 2u);
  for (const QuarantineEntry& entry : quarantine_list().entries) {
    EXPECT_EQ(entry.threat, "Test");
    EXPECT_EQ(entry.level, "Faible");
  }
  EXPECT_EQ(history_titles(),
            (std::vector<std::string>{"Analyse terminée", "Menace bloquée", "Menace bloquée"}));
  const Stats after = stats_load();
  EXPECT_EQ(after.files_scanned - before.files_scanned, 3u);
  EXPECT_EQ(after.threats_blocked - before.threats_blocked, 2u);
  EXPECT_EQ(after.threats_unhandled, before.threats_unhandled);
  for (const FileResult& result : summary.results) EXPECT_TRUE(result.quarantined) << result.path;
  EXPECT_FALSE(std::filesystem::exists(first));
  EXPECT_FALSE(std::filesystem::exists(second));

  // Restoring every entry must put the exact EICAR bytes back at both original paths.
  for (const QuarantineEntry& entry : quarantine_list().entries) {
    ASSERT_TRUE(quarantine_restore_entry(entry.id).has_value());
  }
  EXPECT_EQ(test::read_file(first), test::eicar_text());
  EXPECT_EQ(test::read_file(second), test::eicar_text());
}

TEST_F(ScanRun, NoticesAnnounceTheStartAndTheThreats) {
  infected("one.txt");
  infected("two.txt");
  // No budget is given. Exactly two notices follow: one at the start, and one that counts threats
  // and files and offers the "open" action.
  run_scan(window, {tree.path().string()}, "Analyse rapide", std::nullopt);

  const std::vector<Notice> shown = recorded_notices();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(
      shown[0],
      (Notice{.kind = "scan", .title = "Analyse en cours", .body = "Analyse rapide démarrée…"}));
  EXPECT_EQ(shown[1], (Notice{.kind = "threat",
                              .title = "⚠️ Menaces détectées",
                              .body = "Analyse rapide : 2 menaces en quarantaine (2 fichiers).",
                              .action = "open",
                              .action_label = "Ouvrir",
                              .cause = NoticeCause::user_task}));
}

TEST_F(ScanRun, APartialScanIsNeverToldClean) {
  tree.write("clean.txt", "nothing here");
  tree.write("locked.zip", test::make_archive(test::ArchiveFormat::zip, {{"a.txt", "x"}},
                                              {.passphrase = "secret"}));
  // The archive needs a passphrase, so it is not read in full. unread becomes 1 and the closing
  // notice is "info", not "ok", although no threat was found.
  run_scan(window, {tree.path().string()}, "Analyse", std::nullopt);

  EXPECT_EQ(events().back().payload, R"({"files":2,"threats":0,"unread":1,"label":"Analyse"})");
  ASSERT_EQ(recorded_notices().size(), 2u);
  EXPECT_EQ(recorded_notices()[1],
            (Notice{.kind = "info",
                    .title = "Analyse terminée en partie",
                    .body = "Analyse : 2 fichiers analysés, aucune menace ; 1 élément non lu en "
                            "entier.",
                    .cause = NoticeCause::user_task}));
}

// An excluded root is left out on purpose: the run ends with zeros and the
// "ok" notice.
TEST_F(ScanRun, AnExcludedPathEndsWithZerosAndTheOkNotice) {
  tree.write("infected/f", test::eicar_text());
  const std::string path = (tree / "infected").string();
  test::ScopedExclusions exclusions({path});

  // The run still starts, sending only the preparing and done events and an "ok" notice with zero
  // files.
  ScanSummary summary = path_scan_job(window, path);

  EXPECT_EQ(summary.files_scanned, 0u);
  EXPECT_EQ(summary.threats_found, 0u);
  EXPECT_TRUE(summary.results.empty());
  EXPECT_FALSE(summary.error.has_value());
  EXPECT_EQ(event_texts(),
            (std::vector<std::string>{
                std::string("scan_progress ") + std::string(kPreparingEvent),
                R"(scan_done {"files":0,"threats":0,"unread":0,"label":"Analyse"})"}));
  ASSERT_EQ(recorded_notices().size(), 2u);
  EXPECT_EQ(recorded_notices()[1], (Notice{.kind = "ok",
                                           .title = "Analyse terminée",
                                           .body = "Analyse : 0 fichier analysé, aucune menace.",
                                           .cause = NoticeCause::user_task}));
}

// A root that names nothing is an error, never a clean scan of nothing: no
// run starts, so nothing tells of one.
struct MissingRoot {
  std::string name;
  std::string path;  // below the tree
};

void PrintTo(const MissingRoot& c, std::ostream* out) {
  *out << c.name;
}

class MissingRootScan : public ScanRun, public testing::WithParamInterface<MissingRoot> {};

// Missing folders, paths below a missing folder or below a file, and dangling links all give the
// same error. No events, notices, history or stats change.
TEST_P(MissingRootScan, IsAnsweredAsNotFoundAndRecordsNoScan) {
  tree.write("fichier.txt", "contenu");
  // create_symlink takes the target first: lien-mort points at disparu, which never exists.
  std::filesystem::create_symlink(tree / "disparu", tree / "lien-mort");
  const std::string path = (tree / GetParam().path).string();
  const Stats before = stats_load();

  ScanSummary summary = path_scan_job(window, path);

  EXPECT_EQ(summary.error, "Chemin introuvable: " + path);
  EXPECT_EQ(summary.files_scanned, 0u);
  EXPECT_TRUE(event_texts().empty());
  EXPECT_TRUE(recorded_notices().empty());
  EXPECT_TRUE(history_load().empty());
  EXPECT_EQ(stats_load(), before);
}

INSTANTIATE_TEST_SUITE_P(Roots, MissingRootScan,
                         testing::Values(MissingRoot{"MissingFolder", "Dossier_qui_nexiste_pas"},
                                         MissingRoot{"BelowAMissingFolder", "absent/sous-dossier"},
                                         MissingRoot{"BelowAFile", "fichier.txt/sous-dossier"},
                                         MissingRoot{"DanglingLink", "lien-mort"}),
                         test::CaseName());

// A root that cannot even be looked at is not found either, and says why.
TEST_F(ScanRun, ARootBehindALoopOfLinksSaysWhyItWasNotFound) {
  // A link to itself cannot be resolved, so the error adds the system text for ELOOP in brackets,
  // unlike the plain not-found cases.
  std::filesystem::create_symlink(tree / "boucle", tree / "boucle");
  const std::string path = (tree / "boucle").string();
  ScanSummary summary = path_scan_job(window, path);
  EXPECT_EQ(summary.error,
            "Chemin introuvable: " + path + " (" + platform::os_error_text(ELOOP) + ")");
  EXPECT_TRUE(event_texts().empty());
  EXPECT_TRUE(history_load().empty());
}

TEST_F(ScanRun, FifoOrDeviceGivenAsThePathIsPassedOverWithoutHanging) {
  const std::string fifo = (tree / "pipe").string();
  // The FIFO has no writer. Like /dev/null, it must end with zero files and a done event instead
  // of blocking the scan.
  ASSERT_EQ(std::system(("mkfifo '" + fifo + "'").c_str()), 0);
  for (const std::string& path : {fifo, std::string("/dev/null")}) {
    ScanSummary summary = path_scan_job(window, path);
    EXPECT_EQ(summary.files_scanned, 0u) << path;
    EXPECT_EQ(events().back().payload, R"({"files":0,"threats":0,"unread":0,"label":"Analyse"})");
  }
}

TEST_F(ScanRun, InvalidUtf8PathReachesThePageAsText) {
  // The last byte is not valid UTF-8. The reported path has it replaced by U+FFFD, EF BF BD in
  // UTF-8, so the page gets text.
  const std::string name = "bad\xff";
  const std::string path = (tree.path() / name).string();
  tree.write(name, test::eicar_text());
  ScanSummary summary = path_scan_job(window, path);
  ASSERT_EQ(summary.results.size(), 1u);
  EXPECT_EQ(summary.results[0].path, (tree.path() / "bad\xEF\xBF\xBD").string());
  EXPECT_EQ(events().back().payload, R"({"files":1,"threats":1,"unread":0,"label":"Analyse"})");
}

TEST_F(ScanRun, FileThatCannotBeQuarantinedIsNotReportedAsQuarantined) {
  const auto file = infected("kept.txt");
  // A file where the quarantine folder must go makes every add fail.
  const std::filesystem::path blocked = data_folder() / "quarantine";
  // Any quarantine content is cleared, then a plain file is written at the quarantine folder's
  // path.
  std::filesystem::remove_all(blocked);
  { std::ofstream(blocked) << "not a folder"; }

  const Stats before = stats_load();
  ScanSummary summary = path_scan_job(window, file.string());
  // The plain file is removed right after the run, so TearDown and later tests can use the
  // quarantine again.
  std::filesystem::remove(blocked);

  // The threat is still found but not quarantined. Stats count it as unhandled, the file stays,
  // the notice says 0 in quarantine and history marks it "Non traitée".
  EXPECT_EQ(summary.threats_found, 1u);
  ASSERT_EQ(summary.results.size(), 1u);
  EXPECT_FALSE(summary.results[0].quarantined);
  // Counted apart: it was not blocked.
  const Stats after = stats_load();
  EXPECT_EQ(after.threats_blocked, before.threats_blocked);
  EXPECT_EQ(after.threats_unhandled - before.threats_unhandled, 1u);
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(events().back().payload, R"({"files":1,"threats":1,"unread":0,"label":"Analyse"})");
  EXPECT_EQ(recorded_notices().back().body,
            "Analyse : 1 menace détectée, 0 en quarantaine (1 fichier).");
  const std::vector<HistoryEvent> history = history_load();
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[1].title, "Menace détectée");
  EXPECT_EQ(history[1].status, "Non traitée");
  EXPECT_TRUE(history[1].detail.starts_with("Test non mis en quarantaine (" + file.string() + ")"));
}

TEST_F(ScanRun, CancelEndsTheRunWhichStillRecordsWhatItFound) {
  for (int i = 0; i < 6; ++i) infected(fmt::format("f{}", i));
  SteppingClock clock;
  // The sixth clock reading cancels the run part-way through six infected files. Threats already
  // quarantined stay, each with a history entry plus one for the run. The only done event is the
  // fixed cancelled payload, and no closing notice follows the start one.
  clock.hook_at = 6;  // a few files into the walk
  clock.hook = [this] { cancel_running_scan(window); };

  ScanSummary summary =
      run_scan(window, {tree.path().string()}, "Analyse", std::nullopt, clock.reader());

  EXPECT_LT(summary.files_scanned, 6u);
  EXPECT_GE(summary.threats_found, 1u);
  EXPECT_EQ(quarantine_list().entries.size(), summary.threats_found);
  EXPECT_EQ(history_load().size(), summary.threats_found + 1);
  std::vector<std::string> done;
  for (const RecordedEvent& event : events()) {
    if (event.event == "scan_done") done.push_back(event.payload);
  }
  EXPECT_EQ(
      done,
      (std::vector<std::string>{R"({"files":0,"threats":0,"cancelled":true,"label":"Analyse"})"}));
  EXPECT_EQ(recorded_notices().size(), 1u);  // the start notice only
}

TEST_F(ScanRun, CancelWhileNothingRunsStillTellsThePage) {
  // Even with no run, cancelling sends the fixed cancelled payload to the window.
  cancel_running_scan(window);
  EXPECT_EQ(event_texts(),
            (std::vector<std::string>{
                R"(scan_done {"files":0,"threats":0,"cancelled":true,"label":"Analyse"})"}));
}

TEST_F(ScanRun, NewerScanEndsTheOlderOneSilently) {
  test::TempFolder other;
  other.write("clean.txt", "clean");
  for (int i = 0; i < 4; ++i) tree.write(fmt::format("f{}", i), "clean");
  SteppingClock clock;
  // On the third reading the hook starts a full scan of the other folder from inside the first
  // run. Only the newer run sends a done event, with its one file, yet both runs reach history.
  clock.hook_at = 3;
  clock.hook = [&] { run_scan(window, {other.path().string()}, "Analyse complète", std::nullopt); };

  run_scan(window, {tree.path().string()}, "Analyse rapide", std::nullopt, clock.reader());

  std::vector<std::string> done;
  for (const RecordedEvent& event : events()) {
    if (event.event == "scan_done") done.push_back(event.payload);
  }
  EXPECT_EQ(done, (std::vector<std::string>{
                      R"({"files":1,"threats":0,"unread":0,"label":"Analyse complète"})"}));
  EXPECT_EQ(history_load().size(), 2u);  // both runs are recorded
}

TEST_F(ScanRun, BudgetEndsAQuickScanThatThenReportsNormally) {
  test::TempFolder second;
  second.write("later.txt", "clean");
  for (int i = 0; i < 5; ++i) tree.write(fmt::format("f{}", i), "clean");
  SteppingClock clock;
  // Every reading moves 50 s, so kQuickScanBudgetSeconds runs out after a few files. The second
  // target is never reached, so later.txt is named in no event, and the run reports the files read
  // as a normal end.
  clock.step = std::chrono::seconds(50);

  ScanSummary summary = run_scan(window, {tree.path().string(), second.path().string()},
                                 "Analyse rapide", kQuickScanBudgetSeconds, clock.reader());

  EXPECT_GE(summary.files_scanned, 1u);
  EXPECT_LT(summary.files_scanned, 5u);
  for (const RecordedEvent& event : events()) {
    EXPECT_EQ(event.payload.find("later.txt"), std::string::npos) << event.payload;
  }
  const std::string files = std::to_string(summary.files_scanned);
  EXPECT_EQ(events().back().payload,
            R"({"files":)" + files + R"(,"threats":0,"unread":0,"label":"Analyse rapide"})");
  EXPECT_EQ(recorded_notices().back().body,
            "Analyse rapide : " +
                french::counted(summary.files_scanned, "fichier analysé", "fichiers analysés") +
                ", aucune menace.");
}

// The folders left out and the files read in part, over every target.
TEST_F(ScanRun, WhatTheTargetsDidNotReadIsAddedUp) {
  tree.write("one/node_modules/a.js", "x");
  tree.write("one/build/b.o", "x");
  tree.write("two/node_modules/c.js", "x");
  tree.write("two/kept.txt", "x");
  // Skipped folder names are added up over both targets: node_modules twice and build once. Only
  // kept.txt is scanned.
  const ScanSummary summary =
      run_scan(window, {(tree / "one").string(), (tree / "two").string()}, "Analyse", std::nullopt);
  EXPECT_EQ(summary.files_scanned, 1u);
  EXPECT_EQ(summary.skipped_folders,
            (std::map<std::string, std::uint64_t>{{"build", 1}, {"node_modules", 2}}));
  EXPECT_EQ(summary.files_over_cap, 0u);
  EXPECT_EQ(summary.unreadable_files, 0u);
}

TEST_F(ScanRun, ProgressCountsOnAcrossTargets) {
  test::TempFolder second;
  tree.write("a", "x");
  second.write("b", "y");
  SteppingClock clock;
  clock.step = std::chrono::seconds(1);

  run_scan(window, {tree.path().string(), second.path().string()}, "Analyse", std::nullopt,
           clock.reader());

  std::vector<std::string> progress;
  for (const RecordedEvent& event : events()) {
    if (event.event == "scan_progress") progress.push_back(event.payload);
  }
  // The preparing event and then one per file, numbered on across targets, so the third event
  // carries the second target's file with done at 2.
  ASSERT_EQ(progress.size(), 3u);
  EXPECT_EQ(progress[2],
            R"({"file":")" + (second / "b").string() + R"(","done":2,"label":"Analyse"})");
}

struct SeverityCase {
  std::string name;
  std::string severity;
  std::string_view label;
};

void PrintTo(const SeverityCase& c, std::ostream* out) {
  *out << c.name;
}

class SeverityLabel : public testing::TestWithParam<SeverityCase> {};

TEST_P(SeverityLabel, NamesTheLevel) {
  EXPECT_EQ(severity_label(GetParam().severity), GetParam().label);
}

INSTANTIATE_TEST_SUITE_P(Texts, SeverityLabel,
                         testing::Values(SeverityCase{"High", "high", "Critique"},
                                         SeverityCase{"Upper", "HIGH", "Critique"},
                                         SeverityCase{"Haute", "Haute", "Critique"},
                                         SeverityCase{"Critical", "critical", "Critique"},
                                         SeverityCase{"Medium", "Medium", "Moyen"},
                                         SeverityCase{"Moyen", "moyen", "Moyen"},
                                         SeverityCase{"Warning", "warning", "Moyen"},
                                         SeverityCase{"Immediate", "immediate", "Moyen"},
                                         SeverityCase{"Test", "test", "Faible"},
                                         SeverityCase{"Empty", "", "Faible"},
                                         SeverityCase{"Low", "low", "Faible"},
                                         SeverityCase{"DottedCapitalI", "H\u0130GH", "Faible"}),
                         test::CaseName());

// The dumped strings fix the key order. The cancelled payload takes no arguments, so its zero
// counts and "Analyse" label never change.
TEST(ScanPayloads, KeysComeInTheirOrder) {
  EXPECT_EQ(scan_progress_payload("f", 7, "L").dump(), R"({"file":"f","done":7,"label":"L"})");
  EXPECT_EQ(scan_done_payload(3, 1, 2, "L").dump(),
            R"({"files":3,"threats":1,"unread":2,"label":"L"})");
  EXPECT_EQ(scan_cancelled_payload().dump(),
            R"({"files":0,"threats":0,"cancelled":true,"label":"Analyse"})");
}

}  // namespace
}  // namespace talvo
