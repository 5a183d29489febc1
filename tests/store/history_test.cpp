/*
 * Exercises the history store: a newest-first JSON list in history.json, capped at 500 events by
 * default, whose adds stamp each id as epoch seconds times 1000 plus the number of events found
 * and overwrite date_epoch. Tests seed the file through the fixture and the store's own pretty
 * writer, then read it back with history_load or history_summary. They cover reading only the
 * first 500 events of longer or damaged files, batches matching single adds, all-or-nothing saves
 * under injected write failures, a broken file set aside, concurrent adds, files changed between
 * adds, and the French texts of scan, threat and action events.
 */
#include "store/history.h"

#include <cerrno>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "data_folder_fixture.h"
#include "kit/case_name.h"
#include "kit/failing_write_steps.h"
#include "platform/base/os_error.h"
#include "store/epoch_clock.h"

namespace talvo {
namespace {

using test::DataFolderTable;
using test::DataFolderTest;
using test::read_file;

// Builds an action event whose id and date_epoch both equal the given number, so events read back
// can be told apart by id.
HistoryEvent action(std::uint64_t id) {
  return HistoryEvent{.id = id,
                      .etype = "Actions",
                      .title = fmt::format("action {}", id),
                      .detail = "",
                      .status = "Terminé",
                      .date_epoch = id};
}

// Returns count events from id count down to 1, newest first as the store keeps them; a count of 0
// gives an empty list.
std::vector<HistoryEvent> actions(std::uint64_t count) {
  std::vector<HistoryEvent> events;
  for (std::uint64_t id = count; id >= 1; --id) events.push_back(action(id));
  return events;
}

class HistoryStore : public DataFolderTest {
 protected:
  // Uses the store's own serializer, so the seeded file has the layout of one the store wrote.
  void write_events(const std::vector<HistoryEvent>& events) {
    write("history.json", to_pretty_json(history_to_json(events)));
  }
};

// With no history file, the summary has no events and every total is written as 0.
TEST_F(HistoryStore, EmptyHistoryHasZeroTotals) {
  const HistorySummary summary = history_summary();
  EXPECT_TRUE(summary.events.empty());
  EXPECT_EQ(to_compact_json(history_summary_to_json(summary)),
            R"({"events":[],"scans":0,"threats":0,"bytes_scanned":0,"total_ms":0})");
}

// Three adds on an empty history find 0, 1 and 2 events, so read newest first, event i has title
// t(2-i) and count 2-i; the id's thousands and date_epoch must fall within the seconds bracketing
// the adds.
TEST_F(HistoryStore, AddStampsSecondsTimesThousandPlusCountNewestFirst) {
  const std::uint64_t before = epoch_seconds_now();
  for (int i = 0; i < 3; ++i) history_log_action(fmt::format("t{}", i), "d");
  const std::uint64_t after = epoch_seconds_now();

  const std::vector<HistoryEvent> events = history_load();
  ASSERT_EQ(events.size(), 3u);
  for (std::size_t i = 0; i < events.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(events[i].title, fmt::format("t{}", 2 - i));
    EXPECT_EQ(events[i].id % 1000, 2 - i);
    EXPECT_GE(events[i].id / 1000, before);
    EXPECT_LE(events[i].id / 1000, after);
    EXPECT_GE(events[i].date_epoch, before);
    EXPECT_LE(events[i].date_epoch, after);
  }
}

// The given id 77 and date_epoch 1 are replaced by the store's stamps (count 0 on an empty
// history), while counters such as files are kept.
TEST_F(HistoryStore, AddOverwritesTheGivenStamps) {
  history_add(HistoryEvent{.id = 77,
                           .etype = "Protection",
                           .title = "Alerte",
                           .detail = "",
                           .status = "Détectée",
                           .date_epoch = 1,
                           .files = 40,
                           .threats = 1});
  const HistoryEvent event = history_load().at(0);
  EXPECT_EQ(event.id % 1000, 0u);
  EXPECT_GT(event.date_epoch, 1u);
  EXPECT_EQ(event.files, 40u);
}

// With 500 events held (ids 500 to 1), the new one is stamped with count 500, the previous newest
// follows it, and id 1 is dropped, so the last id is 2.
TEST_F(HistoryStore, FullHistoryDropsTheOldest) {
  write_events(actions(500));
  history_log_action("new", "");
  const std::vector<HistoryEvent> events = history_load();
  ASSERT_EQ(events.size(), 500u);
  EXPECT_EQ(events.front().title, "new");
  EXPECT_EQ(events.front().id % 1000, 500u);
  EXPECT_EQ(events[1].id, 500u);
  EXPECT_EQ(events.back().id, 2u);
}

// A file past the cap (written by another program) is read to its 500
// newest events, and the next add keeps 500 of them.
TEST_F(HistoryStore, LongerHandWrittenFileIsReadToItsCap) {
  // 600 events in the file: reading keeps ids 600 to 101; an add then stamps count 500 and drops
  // 101, leaving 102 last.
  write_events(actions(600));
  const std::vector<HistoryEvent> read = history_load();
  ASSERT_EQ(read.size(), 500u);
  EXPECT_EQ(read.front().id, 600u);
  EXPECT_EQ(read.back().id, 101u);
  history_log_action("new", "");
  const std::vector<HistoryEvent> events = history_load();
  ASSERT_EQ(events.size(), 500u);
  EXPECT_EQ(events.front().id % 1000, 500u);
  EXPECT_EQ(events.back().id, 102u);
}

// What lies past the 500th event is not read at all: neither a broken tail
// nor one as long as the store's cap costs the reading anything.
TEST_F(HistoryStore, WhatLiesPastTheCapIsNotRead) {
  // A 501-event file in which the last event, id 1, is cut away at its opening, so exactly 500
  // events precede each tail in turn.
  const std::string head = to_pretty_json(history_to_json(actions(501)));
  const std::size_t last_event = head.rfind("  {");
  const std::string kept = head.substr(0, last_event);
  // The tails are invalid bytes, a NUL followed by a closing bracket, and one hundred opening
  // brackets; each still yields ids 501 to 2.
  for (const std::string& tail :
       {std::string("{\"broken\"\xFF"), std::string(1, '\0') + "]", std::string(100, '[')}) {
    write("history.json", kept + tail);
    const std::vector<HistoryEvent> events = history_load();
    ASSERT_EQ(events.size(), 500u);
    EXPECT_EQ(events.front().id, 501u);
    EXPECT_EQ(events.back().id, 2u);
  }
}

// A history of 60 MiB, about 260,000 events as any program of the user can
// write: the summary holds its 500 newest, and an add keeps them.
TEST_F(HistoryStore, AHistoryOfSixtyMebibytesIsReadToItsCap) {
  // Hand-built list of scan events counting down from id 1,000,000, each taking 10 ms, until the
  // text reaches 60 MiB.
  std::string text = "[\n";
  std::uint64_t count = 0;
  for (std::uint64_t id = 1'000'000; text.size() < 60 * 1024 * 1024; --id, ++count) {
    text += fmt::format(
        R"(  {{"id": {}, "etype": "Analyses", "title": "Analyse terminée", "detail": "un texte )"
        R"(qui rallonge l’événement, comme un programme peut en écrire", "status": "Réussi", )"
        R"("date_epoch": {}, "files": 3, "threats": 0, "duration_ms": 10, "bytes": 7}},)"
        "\n",
        id, id);
  }
  // Drops the comma and newline after the last event before the list is closed.
  text.resize(text.size() - 2);
  text += "\n]";
  write("history.json", text);
  ASSERT_GT(count, 200'000u);

  // The summary covers only the 500 newest, ids 1,000,000 to 999,501: 500 scans and 500 × 10 =
  // 5000 ms.
  const HistorySummary summary = history_summary();
  ASSERT_EQ(summary.events.size(), 500u);
  EXPECT_EQ(summary.events.front().id, 1'000'000u);
  EXPECT_EQ(summary.events.back().id, 999'501u);
  EXPECT_EQ(summary.scans, 500u);
  EXPECT_EQ(summary.total_ms, 5000u);

  // The add keeps 499 of them, so 999,501 is dropped and 999,502 is last.
  history_log_action("new", "");
  const std::vector<HistoryEvent> events = history_load();
  ASSERT_EQ(events.size(), 500u);
  EXPECT_EQ(events.front().title, "new");
  EXPECT_EQ(events.back().id, 999'502u);
}

// Events added together end as each would one after the other: the same
// order, the same counts in their ids, the same cut at the capacity.
struct BatchCase {
  std::string name;
  std::uint64_t held;  // events in the file before
  // Number of threat events in the batch, each with its own path.
  std::size_t added;
};

void PrintTo(const BatchCase& c, std::ostream* out) {
  *out << c.name;
}

class HistoryBatch : public HistoryStore, public testing::WithParamInterface<BatchCase> {
 protected:
  // A fresh batch on each call, since the one-by-one run moves its events into history_add.
  std::vector<HistoryEvent> batch() const {
    std::vector<HistoryEvent> events;
    for (std::size_t i = 0; i < GetParam().added; ++i) {
      events.push_back(threat_event("EICAR", fmt::format("/watched/{}", i)));
    }
    return events;
  }

  // Each event's detail and the count its id holds, newest first.
  static std::vector<std::pair<std::string, std::uint64_t>> stamps() {
    std::vector<std::pair<std::string, std::uint64_t>> found;
    for (const HistoryEvent& event : history_load())
      found.emplace_back(event.detail, event.id % 1000);
    return found;
  }
};

// The same file is seeded twice; the batch must leave the same detail and count pairs as the
// single adds made on the first copy.
TEST_P(HistoryBatch, EndsAsTheSameEventsAddedOneByOne) {
  write_events(actions(GetParam().held));
  for (HistoryEvent& event : batch()) ASSERT_TRUE(history_add(std::move(event)));
  const auto one_by_one = stamps();

  write_events(actions(GetParam().held));
  ASSERT_TRUE(history_add_all(batch()));
  EXPECT_EQ(stamps(), one_by_one);
}

// 498 held plus 5 added crosses the 500 cap, 600 held starts above it, and an empty batch is
// compared with making no add at all.
INSTANTIATE_TEST_SUITE_P(Batches, HistoryBatch,
                         testing::Values(BatchCase{"IntoAnEmptyHistory", 0, 3},
                                         BatchCase{"PastTheCapacity", 498, 5},
                                         BatchCase{"IntoALongerHandWrittenFile", 600, 3},
                                         BatchCase{"OfNoEvent", 4, 0}),
                         test::CaseName());

// A batch of two threats whose replace step fails with ENOSPC must report the French prefix
// followed by the system text for that error, and the file must keep the earlier add byte for
// byte.
TEST_F(HistoryStore, ABatchThatCannotBeSavedAddsNothingAndSaysWhy) {
  history_log_action("kept", "");
  const std::string before = read_file(file("history.json"));
  std::expected<void, std::string> saved;
  {
    // The failure is injected only inside this scope, so the later read sees the real file.
    test::ScopedWriteFailure full_disk(test::WriteStep::replace, ENOSPC);
    saved = history_add_all({threat_event("EICAR", "/a"), threat_event("EICAR", "/b")});
  }
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(),
            "L’historique n’a pas pu être enregistré : " + platform::os_error_text(ENOSPC));
  EXPECT_EQ(read_file(file("history.json")), before);
}

// Two encodings in one file: an object whose files is null and whose other counters are missing,
// and a positional array whose last value, 20, is read as bytes.
TEST_F(HistoryStore, MissingOrNullCountersReadAsAbsentAndAreWrittenAsNull) {
  write("history.json", R"([{"id":5,"etype":"Actions","title":"a","detail":"b","status":"Terminé",
                             "date_epoch":9,"files":null},
                            [4,"Analyses","t","d","Réussi",8,1,0,10,20]])");
  const std::vector<HistoryEvent> events = history_load();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].files, std::nullopt);
  EXPECT_EQ(events[0].bytes, std::nullopt);
  EXPECT_EQ(events[1].bytes, 20u);

  // Saving writes every counter key, absent ones as null, in the store's two-space layout.
  history_save({events[0]});
  EXPECT_EQ(read_file(file("history.json")),
            "[\n  {\n    \"id\": 5,\n    \"etype\": \"Actions\",\n    \"title\": \"a\",\n"
            "    \"detail\": \"b\",\n    \"status\": \"Terminé\",\n    \"date_epoch\": 9,\n"
            "    \"files\": null,\n    \"threats\": null,\n    \"duration_ms\": null,\n"
            "    \"bytes\": null\n  }\n]");
}

// The event lacks status, so the whole file reads as empty rather than partly; the next add moves
// the old bytes aside under a history.json.unreadable- name, which sorts between history.json and
// history.lock.
TEST_F(HistoryStore, OneBrokenEventEmptiesTheFileAndItIsKeptAside) {
  const std::string broken =
      R"([{"id":1,"etype":"Actions","title":"a","detail":"b","date_epoch":2}])";
  write("history.json", broken);
  EXPECT_TRUE(history_load().empty());

  history_log_action("new", "");
  EXPECT_EQ(history_load().size(), 1u);
  const std::vector<std::string> found = names();
  ASSERT_EQ(found.size(), 3u);
  EXPECT_TRUE(found[1].starts_with("history.json.unreadable-")) << found[1];
  EXPECT_EQ(found[2], "history.lock");
  EXPECT_EQ(read_file(file(found[1])), broken);
}

// Clearing leaves the file holding the text [] rather than removing it.
TEST_F(HistoryStore, ClearLeavesAnEmptyList) {
  history_log_action("a", "b");
  history_clear();
  EXPECT_EQ(read_file(file("history.json")), "[]");
  EXPECT_TRUE(history_summary().events.empty());
}

// Both an add and a clear fail at the replace step with EIO; the earlier bytes remain and no file
// besides the lock is left beside them.
TEST_F(HistoryStore, InterruptedWriteLeavesThePreviousFile) {
  history_log_action("kept", "");
  const std::string before = read_file(file("history.json"));
  {
    test::ScopedWriteFailure crash(test::WriteStep::replace, EIO);
    history_log_action("lost", "");
    history_clear();
  }
  EXPECT_EQ(read_file(file("history.json")), before);
  EXPECT_EQ(names(), (std::vector<std::string>{"history.json", "history.lock"}));
}

// Worked totals: scans counts the two Analyses events; threats are 2 + 1 + 1 + 0 = 4; bytes 4096 +
// 4 = 4100; duration 1500 + 500 = 2000 ms. The action event adds nothing.
TEST_F(HistoryStore, SummaryAddsEveryCounterPresent) {
  history_log_scan(10, 2, 1500, 4096);
  history_log_threat("EICAR", "/a");
  history_log_threat("EICAR", "/b");
  history_log_action("x", "y");
  history_add(HistoryEvent{.etype = "Analyses",
                           .title = "Analyse USB terminée",
                           .detail = "",
                           .status = "Réussi",
                           .files = 3,
                           .threats = 0,
                           .duration_ms = 500,
                           .bytes = 4});
  const HistorySummary summary = history_summary();
  EXPECT_EQ(summary.events.size(), 5u);
  EXPECT_EQ(summary.scans, 2u);
  EXPECT_EQ(summary.threats, 4u);
  EXPECT_EQ(summary.bytes_scanned, 4100u);
  EXPECT_EQ(summary.total_ms, 2000u);
}

// An action's absent counters appear as null in the compact answer, and the totals stay 0.
TEST_F(HistoryStore, SummaryAnswerIsCompact) {
  write_events({action(3)});
  EXPECT_EQ(to_compact_json(history_summary_to_json(history_summary())),
            R"({"events":[{"id":3,"etype":"Actions","title":"action 3","detail":"",)"
            R"("status":"Terminé","date_epoch":3,"files":null,"threats":null,)"
            R"("duration_ms":null,"bytes":null}],"scans":0,"threats":0,"bytes_scanned":0,)"
            R"("total_ms":0})");
}

// Eight writers add past a small capacity: none loses another's add, each
// count is the one held under the lock, and the newest stay.
TEST_F(HistoryStore, ConcurrentAddsLoseNothing) {
  // 80 adds against a capacity of 50, so the 30 oldest must be dropped.
  constexpr int kWriters = 8;
  constexpr int kAddsEach = 10;
  constexpr std::size_t kCapacity = 50;
  constexpr std::size_t kAdds = kWriters * kAddsEach;
  std::vector<std::thread> writers;
  for (int t = 0; t < kWriters; ++t) {
    writers.emplace_back([t] {
      for (int i = 0; i < kAddsEach; ++i) {
        // The second argument gives the capacity for this add, which the check below expects to be
        // kept at 50.
        history_add({.etype = "Actions",
                     .title = fmt::format("{}", t),
                     .detail = fmt::format("{}", i),
                     .status = "Terminé"},
                    kCapacity);
      }
    });
  }
  for (std::thread& writer : writers) writer.join();

  const std::vector<HistoryEvent> events = history_load();
  ASSERT_EQ(events.size(), kCapacity);
  // The adds past the capacity were stamped with the full count, the ones
  // before with the count they found.
  for (std::size_t i = 0; i < events.size(); ++i) {
    // The 30 newest survivors each found a full list of 50; below them, event i was the add that
    // found 79 - i, so events[30] holds 49 and the last, events[49], holds 30.
    const std::uint64_t count = i < kAdds - kCapacity ? kCapacity : kAdds - 1 - i;
    ASSERT_EQ(events[i].id % 1000, count) << i;
  }
  // Each writer's surviving events are its latest ones, newest first.
  std::map<std::string, int> next;
  for (const HistoryEvent& event : events) {
    // Per title, details must run 9, 8, 7 and so on without a gap, so each writer's survivors are
    // its latest adds in order.
    const int expected = next.contains(event.title) ? next[event.title] : kAddsEach - 1;
    ASSERT_EQ(event.detail, std::to_string(expected)) << event.title;
    next[event.title] = expected - 1;
  }
}

// What another writer left between two adds of this process is what the
// second add builds on.
enum class LeftBetween { other_events, nothing, same_bytes, same_length };

struct ChangedBetweenCase {
  const char* name;
  LeftBetween left;
  std::vector<std::string> after;  // the titles after the second add, newest first
};

void PrintTo(const ChangedBetweenCase& c, std::ostream* out) {
  *out << c.name;
}

using HistoryChangedBetweenAdds = DataFolderTable<ChangedBetweenCase>;

// After the first add the file is replaced by another event, removed, rewritten with the same
// bytes, or edited to the same length; the second add must build on what is on disk at that
// moment.
TEST_P(HistoryChangedBetweenAdds, TheSecondAddKeepsWhatTheOtherWriterLeft) {
  const ChangedBetweenCase& c = GetParam();
  history_log_action("premier", "");
  const std::string first = read_file(file("history.json"));
  switch (c.left) {
    case LeftBetween::other_events:
      write("history.json", to_pretty_json(history_to_json({action(7)})));
      break;
    case LeftBetween::nothing:
      std::filesystem::remove(file("history.json"));
      break;
    case LeftBetween::same_bytes:
      write("history.json", first);
      break;
    case LeftBetween::same_length: {
      // An event edited in place: the file keeps its length, not its bytes.
      std::string edited = first;
      const std::size_t title = edited.find("premier");
      ASSERT_NE(title, std::string::npos);
      // premier and dernier are both seven bytes, so only the content shows the change, and the
      // expected titles require the edit to be kept.
      edited.replace(title, 7, "dernier");
      write("history.json", edited);
      break;
    }
  }
  history_log_action("second", "");

  std::vector<std::string> titles;
  for (const HistoryEvent& event : history_load()) titles.push_back(event.title);
  EXPECT_EQ(titles, c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HistoryChangedBetweenAdds,
    testing::Values(
        ChangedBetweenCase{"OtherEvents", LeftBetween::other_events, {"second", "action 7"}},
        ChangedBetweenCase{"Removed", LeftBetween::nothing, {"second"}},
        ChangedBetweenCase{"SameBytes", LeftBetween::same_bytes, {"second", "premier"}},
        ChangedBetweenCase{"SameLength", LeftBetween::same_length, {"second", "dernier"}}),
    test::CaseName());

struct ScanCase {
  const char* name;
  std::uint64_t files;
  std::uint64_t threats;
  const char* title;
  const char* detail;
  const char* status;
};

void PrintTo(const ScanCase& c, std::ostream* out) {
  *out << c.name;
}

using HistoryLogScan = DataFolderTable<ScanCase>;

// Scan events carry the given duration and byte count unchanged, along with files and threats.
TEST_P(HistoryLogScan, FillsTheScanTexts) {
  const ScanCase& c = GetParam();
  history_log_scan(c.files, c.threats, 1234, 5678);
  const HistoryEvent event = history_load().at(0);
  EXPECT_EQ(event.etype, "Analyses");
  EXPECT_EQ(event.title, c.title);
  EXPECT_EQ(event.detail, c.detail);
  EXPECT_EQ(event.status, c.status);
  EXPECT_EQ(event.files, c.files);
  EXPECT_EQ(event.threats, c.threats);
  EXPECT_EQ(event.duration_ms, 1234u);
  EXPECT_EQ(event.bytes, 5678u);
}

// 5000 files still gives the short title and 5001 the complete one; thousands are grouped with
// U+202F; counts of 0 take the singular; any threat sets the status Menaces détectées.
INSTANTIATE_TEST_SUITE_P(
    Table, HistoryLogScan,
    testing::Values(ScanCase{"clean_quick", 5000, 0, "Analyse terminée",
                             "5\u202F000 fichiers analysés · 0 menace", "Réussi"},
                    ScanCase{"complete", 5001, 0, "Analyse complète terminée",
                             "5\u202F001 fichiers analysés · 0 menace", "Réussi"},
                    ScanCase{"threats", 12, 3, "Analyse terminée",
                             "12 fichiers analysés · 3 menaces", "Menaces détectées"},
                    ScanCase{"nothing", 0, 0, "Analyse terminée", "0 fichier analysé · 0 menace",
                             "Réussi"}),
    test::CaseName());

// A threat event has threats 1 and no other counter; an action event has none. Being logged first,
// the threat ends at index 1.
TEST_F(HistoryStore, ThreatAndActionTexts) {
  history_log_threat("Trojan.Test", "/home/bob/x.exe");
  history_log_action("Protection activée", "Surveillance des dossiers");
  const std::vector<HistoryEvent> events = history_load();
  ASSERT_EQ(events.size(), 2u);

  EXPECT_EQ(events[1].etype, "Menaces");
  EXPECT_EQ(events[1].title, "Menace bloquée");
  EXPECT_EQ(events[1].detail, "Trojan.Test mis en quarantaine (/home/bob/x.exe)");
  EXPECT_EQ(events[1].status, "Bloquée");
  EXPECT_EQ(events[1].threats, 1u);
  EXPECT_EQ(events[1].files, std::nullopt);
  EXPECT_EQ(events[1].duration_ms, std::nullopt);
  EXPECT_EQ(events[1].bytes, std::nullopt);

  EXPECT_EQ(events[0].etype, "Actions");
  EXPECT_EQ(events[0].title, "Protection activée");
  EXPECT_EQ(events[0].detail, "Surveillance des dossiers");
  EXPECT_EQ(events[0].status, "Terminé");
  EXPECT_EQ(events[0].threats, std::nullopt);
}

}  // namespace
}  // namespace talvo
