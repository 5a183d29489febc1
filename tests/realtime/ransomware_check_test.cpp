/*
 * Drives ransomware_check through a fixture that writes files into a temporary watched folder and
 * answers the check's hooks with fakes: a queue of process tables, a recorder of stop requests,
 * kernel-reported writers of the last written file, and descriptor samples built from the holds
 * map. Each encrypted_write sets the clock, writes a dense file, records a sample against the
 * table the check reads next, and then runs the check on the shared RealtimeState. The tests pin
 * the 30 s window of five encrypted files, which process is stopped or named, the history entries
 * and notices produced, and when later windows join an existing alert instead of raising a new
 * one.
 */
#include "realtime/ransomware_check.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>

#include "kit/case_name.h"
#include "kit/temp_folder.h"
#include "realtime/realtime_environment.h"
#include "store/history.h"

namespace talvo {
namespace {

using platform::FileIdentity;
using platform::ProcessInfo;

// Eight runs of every byte value give 2,048 bytes with each value appearing exactly 8 times, so
// the content is as even as bytes can be and reads as encrypted. It is also longer than the
// 1,023-byte file that PlainShortAndDenseFilesNeverCount shows is too short to count.
std::string dense_bytes() {
  std::string bytes;
  for (int round = 0; round < 8; ++round) {
    for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<char>(value));
  }
  return bytes;
}

// Every process starts at tick 11, the start that stop requests are expected to carry, e.g. {500,
// 11}; uid fills all four owner ids, and the default 1000 matches the program's own uid in
// hooks().
ProcessInfo process(std::uint32_t pid, std::string name, std::uint64_t read, std::uint64_t written,
                    std::string executable = {}, std::uint32_t uid = 1000) {
  return {.pid = pid,
          .name = std::move(name),
          .executable = std::move(executable),
          .owner = platform::UserIds{uid, uid, uid, uid},
          .start_ticks = 11,
          .bytes_read = read,
          .bytes_written = written};
}

// What the descriptor samples see a process hold open to write before each
// check. A working folder, a file held to read and files written elsewhere
// never reach a sample: the sampler keeps only the files of the watched
// folders held open to write.
enum class Holds {
  nothing,
  the_changed_file,                    // open to write, or mapped writable and shared
  the_changed_file_before_its_change,  // 2 s before the burst, as an editor would
  the_folder_as_working_folder,
  files_elsewhere,
  // sample() writes a second dense file into the watched folder and records this process holding
  // that file, not the changed one.
  another_encrypted_file,
  another_encrypted_file_renamed_since,  // written beside, then put over the original
  // Works like another_encrypted_file, but the second file is 4,096 'n' bytes, which never looks
  // encrypted.
  a_plain_file
};

// WallNanos count nanoseconds, so this is 2 s; it moves sightings and kernel writers to before the
// change.
constexpr platform::WallNanos kTwoSeconds = 2'000'000'000;

// A window of writes, each checked against a fake process table and a fake
// view of what the samples saw and of who the kernel says wrote.
class RansomwareCheckTest : public testing::Test {
 protected:
  // The tests count history entries and notices exactly, so both start empty.
  void SetUp() override {
    history_save({});
    test::clear_recorded_notices();
  }

  // Each call builds fresh hooks that capture this fixture, so changes to tables, holds,
  // kernel_writers or stop_works between writes take effect at the next check.
  RansomwareHooks hooks() {
    return {.now_ms = [this] { return now; },
            .processes =
                [this] {
                  // Each call consumes the next table and then stays on the last one, which is how
                  // a test ending its tables with {} makes a stopped process vanish; tables_taken
                  // also lets PlainShortAndDenseFilesNeverCount prove that no table was read.
                  const std::size_t at = std::min(tables_taken++, tables.size() - 1);
                  return tables[at];
                },
            .stop_process = [this](std::uint32_t pid,
                                   std::uint64_t start) -> std::expected<void, std::string> {
              // Every request is recorded with its pid and start, whether it succeeds or not.
              stopped.emplace_back(pid, start);
              // With stop_works false the stop fails with an error text, which
              // WriterThatCouldNotBeStopped expects to yield the Détectée status and
              // kNotStoppedBody.
              if (!stop_works) return std::unexpected(std::string("No such process (os error 3)"));
              return {};
            },
            .own = {.pid = 4242, .uid = 1000, .executable_name = "talvo"},
            .view = {.writers_of =
                         [this](FileIdentity file) {
                           std::vector<platform::FileWriter> writers;
                           // Only the file written last has kernel writers; any other identity
                           // gets none.
                           if (file != last_written) return writers;
                           for (platform::FileWriter writer : kernel_writers) {
                             // kernel_writers hold seen_at relative to the change, so 0 means at
                             // the change and -kTwoSeconds means two seconds before it.
                             writer.seen_at += last_changed;
                             writers.push_back(writer);
                           }
                           return writers;
                         },
                     .sampled_writes = [this] { return sightings; }}};
  }

  // What a sample taken while the file was written saw, by the table the
  // check is about to read.
  void sample(const std::filesystem::path& path) {
    // Reads the table at tables_taken without advancing it, i.e. the one the next processes() call
    // returns, so each sighting carries the same process entry the check will see.
    const std::vector<ProcessInfo>& table = tables[std::min(tables_taken, tables.size() - 1)];
    for (const ProcessInfo& seen : table) {
      const auto found = holds.find(seen.pid);
      if (found == holds.end()) continue;
      switch (found->second) {
        case Holds::the_changed_file:
          // Timed at the file's own change.
          sightings.push_back({last_written, path.string(), seen, last_changed});
          break;
        case Holds::the_changed_file_before_its_change:
          // Timed two seconds before the change, like an editor that held the file earlier.
          sightings.push_back({last_written, path.string(), seen, last_changed - kTwoSeconds});
          break;
        case Holds::another_encrypted_file:
        case Holds::a_plain_file: {
          const bool dense = found->second == Holds::another_encrypted_file;
          // The file is written into the watched folder before the sighting, so its identity
          // exists; dense content makes it an encrypted file that the sample saw held, and plain
          // content makes it a harmless one.
          const std::filesystem::path other = folder.write(
              dense ? "autre.docx" : "notes.txt", dense ? dense_bytes() : std::string(4096, 'n'));
          sightings.push_back({*platform::identity_of(other), other.string(), seen, last_changed});
          break;
        }
        case Holds::another_encrypted_file_renamed_since: {
          // A name of its own each time: a file replaced would free its
          // inode for the next one written, which would prove it alone.
          const std::string name = fmt::format("autre{}.docx", sightings.size());
          const std::filesystem::path beside = folder.write(name + ".new", dense_bytes());
          sightings.push_back(
              {*platform::identity_of(beside), beside.string(), seen, last_changed});
          // Renamed after the sighting, so the sighted path no longer exists while the identity in
          // the sighting now carries the final name.
          std::filesystem::rename(beside, folder / name);
          break;
        }
        case Holds::nothing:
        case Holds::the_folder_as_working_folder:
        case Holds::files_elsewhere:
          break;
      }
    }
  }

  // A changed file whose head looks encrypted, checked at `at` ms.
  void encrypted_write(std::string_view name, std::uint64_t at) {
    // now is in milliseconds, the clock that now_ms reports and that the window and join rules are
    // measured by.
    now = at;
    const std::filesystem::path path = folder.write(name, dense_bytes());
    last_written = *platform::identity_of(path);
    // The test fails if the path cannot be opened as a settled file under the watched roots; the
    // change time read here anchors both sightings and kernel writers.
    const std::optional<SettledFile> file = open_settled_file(*roots, path.native());
    ASSERT_TRUE(file);
    last_changed = file->times.changed;
    // The sample is recorded before the check runs, so the check already finds the sighting of
    // this write.
    sample(path);
    ransomware_check(state, *file, hooks());
  }

  void five_writes(std::string_view prefix) {
    // Writes at 0 to 4 ms, all inside one window, so the fifth check raises an alert.
    for (int i = 0; i < 5; ++i) encrypted_write(std::string(prefix) + std::to_string(i), i);
  }

  // Tests replace state to start over; each check receives this shared pointer.
  std::shared_ptr<RealtimeState> state = std::make_shared<RealtimeState>();
  test::TempFolder folder;
  // Only the temp folder is watched unless a test reopens the roots with another folder.
  std::shared_ptr<const WatchRoots> roots = WatchRoots::open({folder.path().native()});
  std::uint64_t now = 0;
  // One table a sample, and one more for the alert; the last one stays.
  std::vector<std::vector<ProcessInfo>> tables = {
      {process(500, "crypter", 1000, 1000)},
      {process(500, "crypter", 500'000, 500'000, "/tmp/crypter")}};
  // By default the crypter holds each changed file open to write, so every sample proves it a
  // writer.
  std::map<std::uint32_t, Holds> holds = {{500, Holds::the_changed_file}};
  // Who the kernel says wrote the file written last; their `seen_at`
  // counts from that file's change.
  std::vector<platform::FileWriter> kernel_writers;
  // Sightings pile up across writes and checks until a test clears them, which is how a stopped
  // writer stays remembered after it leaves the tables.
  std::vector<SampledWrite> sightings;
  FileIdentity last_written;
  platform::WallNanos last_changed = 0;
  // The number of processes() calls so far; sample() reads by it without advancing it.
  std::size_t tables_taken = 0;
  bool stop_works = true;
  // Stop requests in order, as pid and start tick.
  std::vector<std::pair<std::uint32_t, std::uint64_t>> stopped;
};

TEST_F(RansomwareCheckTest, FifthWriteWithinTheWindowAlertsAndStopsTheWriter) {
  // Four writes a second apart stay below the five that a window needs.
  for (int i = 0; i < 4; ++i) encrypted_write("f" + std::to_string(i), 1000u * i);
  EXPECT_EQ(state->ransomware_alerts, 0u);
  EXPECT_EQ(state->entropy_hits.size(), 4u);
  ASSERT_TRUE(state->io_baseline.has_value());
  ASSERT_EQ(state->proven_writers.size(), 1u);
  // The label joins the name and executable from the second table; the first table, taken as the
  // baseline, has no executable.
  EXPECT_EQ(state->proven_writers[0].label, "crypter (/tmp/crypter)");

  // The fifth write at 4,000 ms is within 30 s of the first at 0, so the alert fires and the
  // window's hits, baseline and proven writers are cleared.
  encrypted_write("f4", 4000);
  EXPECT_EQ(state->ransomware_alerts, 1u);
  EXPECT_TRUE(state->entropy_hits.empty());
  EXPECT_FALSE(state->io_baseline.has_value());
  EXPECT_TRUE(state->proven_writers.empty());
  // The stop names the process by its pid and its start tick 11.
  EXPECT_EQ(stopped, (std::vector<std::pair<std::uint32_t, std::uint64_t>>{{500, 11}}));

  const std::vector<HistoryEvent> history = history_load();
  ASSERT_EQ(history.size(), 1u);
  const std::string body =
      "« crypter (/tmp/crypter) » chiffrait vos fichiers : il a été arrêté. 5 fichiers "
      "touchés avant l'arrêt.";
  EXPECT_EQ(history[0].etype, "Protection");
  EXPECT_EQ(history[0].title, "Rançongiciel arrêté");
  EXPECT_EQ(history[0].status, "Bloquée");
  EXPECT_EQ(history[0].files, 5u);
  EXPECT_EQ(history[0].threats, 1u);
  EXPECT_EQ(history[0].duration_ms, std::nullopt);
  std::string files;
  for (int i = 0; i < 5; ++i)
    files += (i ? "\n" : "") + (folder / ("f" + std::to_string(i))).string();
  // The history detail is the notice body followed by the five paths in write order, one per line.
  EXPECT_EQ(history[0].detail, body + "\nFichiers touchés :\n" + files);
  const auto notices = test::recorded_notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].title, "🚨 Rançongiciel arrêté");
  EXPECT_EQ(notices[0].body, body);

  // A minute on, another attack by the same program is another alert.
  encrypted_write("f5", 64'001);
  EXPECT_EQ(state->entropy_hits.size(), 1u) << "a new window starts";
  for (int i = 6; i < 9; ++i) encrypted_write("f" + std::to_string(i), 64'001u + i);
  EXPECT_EQ(state->ransomware_alerts, 1u);
  // Five writes from 64,001 to 65,000 ms complete the new window and raise a second alert with its
  // own history entry.
  encrypted_write("f9", 65'000);
  EXPECT_EQ(state->ransomware_alerts, 2u);
  EXPECT_EQ(history_load().size(), 2u);
}

// Later windows of one attack join its alert: the same suspect, or none in
// the same watched folder, within 60 s of the last one.
TEST_F(RansomwareCheckTest, OneAttackIsOneAlert) {
  // The writer is stopped at the first alert and gone from then on; the
  // samples still remember it.
  tables = {{process(500, "crypter", 1000, 1000)},
            {process(500, "crypter", 500'000, 500'000, "/tmp/crypter")},
            {process(500, "crypter", 500'000, 500'000, "/tmp/crypter")},
            {process(500, "crypter", 500'000, 500'000, "/tmp/crypter")},
            {process(500, "crypter", 500'000, 500'000, "/tmp/crypter")},
            {process(500, "crypter", 500'000, 500'000, "/tmp/crypter")},
            {}};
  // Writes every second from 0 to 19,000 ms make four windows. The first alerts and stops the
  // crypter; the tables are empty after that, yet the remembered sightings still name it, so the
  // next three windows join.
  for (int i = 0; i < 20; ++i) encrypted_write("u" + std::to_string(i), 1000u * i);
  EXPECT_EQ(state->ransomware_alerts, 1u);
  EXPECT_EQ(stopped.size(), 1u);
  EXPECT_EQ(history_load().size(), 1u);
  EXPECT_EQ(test::recorded_notices().size(), 1u);

  // Without any suspect, and long after it: a new alert.
  sightings.clear();
  holds.clear();
  for (int i = 0; i < 5; ++i) encrypted_write("v" + std::to_string(i), 200'000u + i);
  EXPECT_EQ(state->ransomware_alerts, 2u);
  // Then more of it, still without a suspect: it joins.
  for (int i = 0; i < 5; ++i) encrypted_write("w" + std::to_string(i), 210'000u + i);
  EXPECT_EQ(state->ransomware_alerts, 2u);
  EXPECT_EQ(history_load().size(), 2u);
}

// An attack that goes on for minutes, a window's worth of writes every 25 s,
// is one alert: each window that joins it moves the join on.
TEST_F(RansomwareCheckTest, ALongAttackStaysOneAlert) {
  struct Case {
    const char* name;
    bool suspect;  // a writer that cannot be stopped, or none at all
  };
  // Each case runs on fresh state and history; stop_works false keeps the suspect in the tables in
  // every window.
  for (const Case& attack : {Case{"by its suspect", true}, Case{"by its folder", false}}) {
    SCOPED_TRACE(attack.name);
    state = std::make_shared<RealtimeState>();
    history_save({});
    tables_taken = 0;
    sightings.clear();
    holds = attack.suspect ? std::map<std::uint32_t, Holds>{{500, Holds::the_changed_file}}
                           : std::map<std::uint32_t, Holds>{};
    stop_works = false;
    // Writes come every 5 s, so each window of five closes 25 s after the one before, e.g. at
    // 20,000, 45,000 and 70,000 ms. The gap from the last join never reaches 60 s, though the last
    // write is at 195,000 ms.
    for (int i = 0; i < 40; ++i) encrypted_write("l" + std::to_string(i), 5000u * i);
    EXPECT_EQ(state->ransomware_alerts, 1u) << "200 s of writes, never 60 s without one";
    EXPECT_EQ(history_load().size(), 1u);
  }
}

TEST_F(RansomwareCheckTest, ANewSuspectIsANewAlert) {
  // Five checks and the alert of each window; the second suspect's
  // counters grow during the second one.
  const std::vector<ProcessInfo> low = {process(500, "crypter", 1000, 1000),
                                        process(600, "autre", 1000, 1000)};
  const std::vector<ProcessInfo> middle = {
      process(500, "crypter", 500'000, 500'000, "/tmp/crypter"),
      process(600, "autre", 500'000, 500'000, "/tmp/autre")};
  const std::vector<ProcessInfo> high = {process(500, "crypter", 500'000, 500'000, "/tmp/crypter"),
                                         process(600, "autre", 900'000, 900'000, "/tmp/autre")};
  // Tables 0 to 5 serve the first window's five checks and its alert, and tables 6 to 11 serve the
  // second's. The second window's baseline is middle, so in high 600 grows by 400,000 of each
  // while 500 stays flat.
  tables = {low, middle, middle, middle, middle, middle, middle, high, high, high, high, high};
  holds = {{500, Holds::the_changed_file}};
  five_writes("a");
  // The writer changes to 600 and the old sightings of 500 are dropped, so the second window names
  // only 600.
  holds = {{600, Holds::the_changed_file}};
  sightings.clear();
  // At 1,000 ms, well within 60 s of the first alert, a different suspect still makes a second
  // alert; both suspects are stopped, in order.
  for (int i = 0; i < 5; ++i) encrypted_write("b" + std::to_string(i), 1000u + i);
  EXPECT_EQ(state->ransomware_alerts, 2u);
  std::vector<std::uint32_t> stop_requests;
  for (const auto& [pid, start] : stopped) stop_requests.push_back(pid);
  EXPECT_EQ(stop_requests, (std::vector<std::uint32_t>{500, 600}));
}

// A writer that the samples see only after an alert that named no one is
// that attack found out: the user is told it was stopped, and it is still
// one alert, which its later windows join.
TEST_F(RansomwareCheckTest, AnAttackFoundOutLaterIsStillOneAlert) {
  const std::vector<ProcessInfo> low = {process(500, "crypter", 1000, 1000)};
  const std::vector<ProcessInfo> high = {process(500, "crypter", 500'000, 500'000, "/tmp/crypter")};
  // One table a check and one for each alert; the stopped writer is gone after.
  tables = {low, low, low, low, low, low, low, high, high, high, high, high, {}};
  // With no holds in the first window, its alert names no one and is stored as Détectée.
  holds.clear();
  five_writes("a");
  holds = {{500, Holds::the_changed_file}};
  // The second window finds and stops the crypter; the test expects this to stay the same alert
  // while adding a Bloquée history entry and a notice. The third window, with the crypter gone,
  // joins without any new entry.
  for (int i = 0; i < 10; ++i) encrypted_write("b" + std::to_string(i), 1000u + i);

  EXPECT_EQ(state->ransomware_alerts, 1u);
  EXPECT_EQ(stopped, (std::vector<std::pair<std::uint32_t, std::uint64_t>>{{500, 11}}));
  const std::vector<HistoryEvent> history = history_load();
  ASSERT_EQ(history.size(), 2u) << "the stop is told, once";
  EXPECT_EQ(history[0].status, "Bloquée") << "the newest first";
  EXPECT_EQ(history[1].status, "Détectée");
  EXPECT_EQ(test::recorded_notices().size(), 2u);
}

TEST_F(RansomwareCheckTest, NoSuspectInAnotherWatchedFolderIsANewAlert) {
  holds.clear();
  test::TempFolder other;
  // Reopening the roots watches two folders, and the first window's writes still go through
  // encrypted_write in the first folder.
  roots = WatchRoots::open({folder.path().native(), other.path().native()});
  five_writes("a");
  // These writes bypass encrypted_write and add no sighting. They are within 60 s of the first
  // alert and also have no suspect, yet they make a second alert because the folder differs.
  for (int i = 0; i < 5; ++i) {
    now = 1000u + i;
    const std::filesystem::path path = other.write("b" + std::to_string(i), dense_bytes());
    ransomware_check(state, *open_settled_file(*roots, path.native()), hooks());
  }
  EXPECT_EQ(state->ransomware_alerts, 2u);
  EXPECT_EQ(history_load().size(), 2u);
}

TEST_F(RansomwareCheckTest, WindowIsThirtySecondsExclusive) {
  // Writes 7 s apart: the fifth at 28,000 ms finds all five within 30 s.
  for (int i = 0; i < 5; ++i) encrypted_write("a" + std::to_string(i), 7000u * i);
  EXPECT_EQ(state->ransomware_alerts, 1u) << "7 s apart: the first is 28 s old";
  // At 7.5 s apart the first write is exactly 30,000 ms old when the fifth lands and no longer
  // counts, so no window ever holds five.
  for (int i = 0; i < 10; ++i) encrypted_write("b" + std::to_string(i), 100'000u + 7500u * i);
  EXPECT_EQ(state->ransomware_alerts, 1u) << "7.5 s apart: an entry 30,000 ms old is gone";
}

TEST_F(RansomwareCheckTest, SameFileRewrittenFiveTimesIsListedFiveTimes) {
  // Each rewrite of the same path counts as a separate hit, all within 400 ms.
  for (int i = 0; i < 5; ++i) encrypted_write("same.docx", 100u * i);
  const std::vector<HistoryEvent> history = history_load();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].files, 5u);
  const std::string path = (folder / "same.docx").string();
  EXPECT_TRUE(history[0].detail.ends_with("Fichiers touchés :\n" + path + "\n" + path + "\n" +
                                          path + "\n" + path + "\n" + path));
}

TEST_F(RansomwareCheckTest, StoppedProcessWithoutExecutableIsNamedAlone) {
  // Replacing the table the checks read after the baseline removes the executable, so the label is
  // the name alone.
  tables[1] = {process(500, "crypter", 500'000, 500'000)};
  five_writes("n");
  const auto notices = test::recorded_notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_TRUE(notices[0].body.starts_with("« crypter » chiffrait")) << notices[0].body;
}

TEST_F(RansomwareCheckTest, PlainShortAndDenseFilesNeverCount) {
  std::string zip = dense_bytes();
  // Overwriting the first two bytes with PK gives a zip-style head, which the check does not count
  // despite the dense rest.
  zip.replace(0, 2, "PK");
  // One byte short of 1,024.
  const std::string short_one = dense_bytes().substr(0, 1023);
  for (int i = 0; i < 6; ++i) {
    for (const auto& [name, bytes] : {std::pair{"zip", zip}, std::pair{"short", short_one},
                                      std::pair{"text", std::string(4096, 'a')}}) {
      const auto path = folder.write(name + std::to_string(i), bytes);
      ransomware_check(state, *open_settled_file(*roots, path.native()), hooks());
    }
  }
  EXPECT_TRUE(state->entropy_hits.empty());
  EXPECT_EQ(state->ransomware_alerts, 0u);
  // Since no hit was counted, no process table was ever requested.
  EXPECT_EQ(tables_taken, 0u);
}

// Ten children each write one file and end; their parent never writes. It
// answers for them, and the attack is one alert.
TEST_F(RansomwareCheckTest, ForkedWritersThatEndedMakeTheirParentTheSuspect) {
  const ProcessInfo parent = process(300, "crypter", 1000, 1000, "/tmp/crypter");
  // Five checks and the alert see the parent; it is gone once stopped.
  tables = {{parent}, {parent}, {parent}, {parent}, {parent}, {parent}, {}};
  holds.clear();
  for (std::uint32_t child = 0; child < 10; ++child) {
    // Each child has its own pid and start, is seen at the change and has 300 as its parent; none
    // appears in any table, so only the parent can be stopped.
    kernel_writers = {{.pid = 1000 + child,
                       .seen_ticks = 40 + child,
                       .seen_at = 0,
                       .start_ticks = 30 + child,
                       .parent_pid = 300,
                       .name = "crypter"}};
    encrypted_write("c" + std::to_string(child), 100u * child);
  }
  // The parent is stopped at its own start tick 11; the second window of five finds nothing to
  // stop and joins.
  EXPECT_EQ(stopped, (std::vector<std::pair<std::uint32_t, std::uint64_t>>{{300, 11}}));
  EXPECT_EQ(state->ransomware_alerts, 1u);
  const std::vector<HistoryEvent> history = history_load();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_TRUE(history[0].detail.starts_with(
      "« crypter (/tmp/crypter) » chiffrait vos fichiers par les processus qu’il lançait "
      "(« crypter ») : il a été arrêté. 5 fichiers touchés avant l'arrêt."))
      << history[0].detail;
  EXPECT_EQ(test::recorded_notices().size(), 1u);
}

// A child still writing at the first alert is stopped; the parent that goes
// on starting one per file is at the next, once those have ended: one attack,
// one alert, and the user is told of both stops.
TEST_F(RansomwareCheckTest, AWriterStoppedThenItsMakerAreOneAlert) {
  const ProcessInfo parent = process(300, "crypter", 1000, 1000, "/tmp/crypter");
  ProcessInfo child = process(1000, "crypter", 1000, 1000, "/tmp/crypter");
  child.start_ticks = 30;
  child.parent_pid = 300;
  const std::vector<ProcessInfo> both = {parent, child};
  const std::vector<ProcessInfo> alone = {parent};
  // Six tables with the child serve the first window's checks and alert, six with the parent alone
  // serve the second's, and then the table is empty.
  tables = {both, both, both, both, both, both, alone, alone, alone, alone, alone, alone, {}};
  holds.clear();
  for (std::uint32_t file = 0; file < 10; ++file) {
    const bool first_window = file < 5;
    // The first five files are written by child 1000, which is in the tables; each of the next
    // five is written by a new child, 1006 to 1010, which never is.
    kernel_writers = {{.pid = first_window ? 1000 : 1001 + file,
                       .seen_ticks = 40 + file,
                       .seen_at = 0,
                       .start_ticks = first_window ? 30 : 31 + file,
                       .parent_pid = 300,
                       .name = "crypter"}};
    encrypted_write("c" + std::to_string(file), 100u * file);
  }
  // First the child at its start 30, then the parent at 11 once the second window shows it started
  // several writers.
  EXPECT_EQ(stopped, (std::vector<std::pair<std::uint32_t, std::uint64_t>>{{1000, 30}, {300, 11}}));
  EXPECT_EQ(state->ransomware_alerts, 1u);
  const std::vector<HistoryEvent> history = history_load();
  ASSERT_EQ(history.size(), 2u);
  EXPECT_TRUE(
      history[0].detail.starts_with("« crypter (/tmp/crypter) » chiffrait vos fichiers "
                                    "par les processus qu’il lançait"))
      << history[0].detail;
  EXPECT_EQ(test::recorded_notices().size(), 2u);
}

// A parent answers only for two writers or more, of its own user.
TEST_F(RansomwareCheckTest, AParentOfOneWriterOrAnotherUsersIsNotTheSuspect) {
  struct Case {
    const char* name;
    std::uint32_t uid;
    std::uint32_t children;
  };
  // With one child every file comes from pid 1000, so the parent has one writer; with uid 2000 the
  // five children are distinct, but the parent is not the program's user.
  for (const Case& c : {Case{"one writer", 1000, 1}, Case{"another user's", 2000, 5}}) {
    SCOPED_TRACE(c.name);
    state = std::make_shared<RealtimeState>();
    history_save({});
    tables_taken = 0;
    stopped.clear();
    tables = {{process(300, "lanceur", 1000, 1000, "/tmp/lanceur", c.uid)}};
    holds.clear();
    for (std::uint32_t file = 0; file < 5; ++file) {
      // file % children picks the child: always 0 for one writer, 0 to 4 for five.
      const std::uint32_t child = file % c.children;
      kernel_writers = {{.pid = 1000 + child,
                         .seen_ticks = 40,
                         .seen_at = 0,
                         .start_ticks = 30 + child,
                         .parent_pid = 300,
                         .name = "crypter"}};
      encrypted_write("p" + std::to_string(file), 100u * file);
    }
    EXPECT_TRUE(stopped.empty());
    ASSERT_EQ(history_load().size(), 1u);
    EXPECT_EQ(history_load()[0].status, "Détectée");
  }
}

// Who is blamed: only a process shown to have written the changed files.
struct SuspectCase {
  std::string name;
  // The table of every sample, then the table of the alert.
  std::vector<ProcessInfo> sampled;
  std::vector<ProcessInfo> at_alert;
  std::map<std::uint32_t, Holds> holds;
  // pid, seen_ticks and optionally seen_at, the last counted from the changed file's change.
  std::vector<platform::FileWriter> kernel_writers;
  bool stop_works;
  // Pids of the expected stop requests, in order.
  std::vector<std::uint32_t> stopped;
  std::string status;
  // The expected notice body; {folder} is replaced by the watched folder's path.
  std::string body;
};

// Lets gtest print a case by its name alone.
void PrintTo(const SuspectCase& c, std::ostream* out) {
  *out << c.name;
}

// The four expected notice bodies are writer stopped, writer already ended, writer could not be
// stopped and no writer named; only the last has a {folder} placeholder.
const std::string kStoppedBody =
    "« crypter (/tmp/crypter) » chiffrait vos fichiers : il a été arrêté. 5 fichiers touchés "
    "avant l'arrêt.";
const std::string kEndedBody =
    "5 fichiers viennent d'être chiffrés, mais le programme responsable, « crypter "
    "(/tmp/crypter) », s'était déjà arrêté. Lancez une analyse complète.";
const std::string kNotStoppedBody =
    "5 fichiers viennent d'être chiffrés par « crypter (/tmp/crypter) », qui n'a pas pu être "
    "arrêté. Lancez une analyse complète.";
const std::string kUnknownBody =
    "5 fichiers viennent d'être chiffrés, mais aucun programme n'a pu être désigné comme leur "
    "auteur : rien n'a été arrêté. Dans « {folder} », ouvrez les fichiers touchés (liste dans "
    "l'historique) : ceux qui sont illisibles, restaurez-les depuis la quarantaine s'ils s'y "
    "trouvent, sinon depuis une sauvegarde. Lancez une analyse complète.";

const ProcessInfo kCrypter = process(500, "crypter", 500'000, 500'000, "/tmp/crypter");
// Its counters are 180 times the crypter's, so ranking by counters alone would blame it; the cases
// blame it only when it is proven.
const ProcessInfo kBackup =
    process(600, "sauvegarde", 90'000'000, 90'000'000, "/usr/bin/sauvegarde");
// Reads heavily but writes only 1000 bytes.
const ProcessInfo kReader = process(700, "indexeur", 90'000'000, 1000, "/usr/bin/indexeur");
// Shares pid 600 with kBackup; no case holds both.
const ProcessInfo kEditor = process(600, "editeur", 90'000'000, 90'000'000, "/usr/bin/editeur");
// Writes through a shared mapping: its counters never move.
const ProcessInfo kMapper = process(500, "crypter", 1000, 1000, "/tmp/crypter");
// The crypter once it has ended, before its parent collects it.
const ProcessInfo kEndedCrypter = [] {
  // It has no executable, yet kEndedBody names /tmp/crypter, which the earlier samples of kCrypter
  // carried.
  ProcessInfo ended = process(500, "crypter", 500'000, 500'000);
  ended.ended = true;
  return ended;
}();
// uid 2000 differs from the program's 1000.
const ProcessInfo kStranger =
    process(800, "crypter", 500'000, 500'000, "/tmp/crypter", /*uid=*/2000);

class SuspectRules : public RansomwareCheckTest, public testing::WithParamInterface<SuspectCase> {};

TEST_P(SuspectRules, OnlyAProvenWriterIsStoppedOrNamed) {
  const SuspectCase& c = GetParam();
  // The first sample is the baseline: everyone's counters start low there.
  std::vector<ProcessInfo> baseline;
  // Copies with counters at 1000, so each process's growth from the first check's baseline is its
  // sampled counters minus 1000, e.g. 499,000 for kCrypter.
  for (ProcessInfo quiet : c.sampled) {
    quiet.bytes_read = 1000;
    quiet.bytes_written = 1000;
    baseline.push_back(quiet);
  }
  // Five checks and then the alert: one baseline table, four sampled tables and one at_alert
  // table.
  tables = {baseline, c.sampled, c.sampled, c.sampled, c.sampled, c.at_alert};
  holds = c.holds;
  kernel_writers = c.kernel_writers;
  stop_works = c.stop_works;
  five_writes("w");

  std::vector<std::uint32_t> stop_requests;
  for (const auto& [pid, start] : stopped) stop_requests.push_back(pid);
  EXPECT_EQ(stop_requests, c.stopped);
  EXPECT_EQ(state->ransomware_alerts, 1u);
  const std::vector<HistoryEvent> history = history_load();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].status, c.status);
  const auto notices = test::recorded_notices();
  ASSERT_EQ(notices.size(), 1u);
  std::string body = c.body;
  // Only kUnknownBody has the placeholder; the watched folder's path is inserted in its place.
  if (const std::size_t at = body.find("{folder}"); at != std::string::npos) {
    body.replace(at, std::string_view("{folder}").size(), folder.path().native());
  }
  EXPECT_EQ(notices[0].body, body);
}

// In kernel writers, seen_ticks 20 is after the table's start tick 11, while 5 precedes it and is
// taken as another process that reused the id; seen_at -kTwoSeconds places a write two seconds
// before the change.
INSTANTIATE_TEST_SUITE_P(
    Table, SuspectRules,
    testing::Values(SuspectCase{"WriterHoldingTheChangedFileToWrite",
                                {kBackup, kCrypter},
                                {kBackup, kCrypter},
                                {{500, Holds::the_changed_file}, {600, Holds::files_elsewhere}},
                                {},
                                true,
                                {500},
                                "Bloquée",
                                kStoppedBody},
                    SuspectCase{"WriterMappingTheChangedFile",
                                {kEditor, kMapper},
                                {kEditor, kMapper},
                                {{500, Holds::the_changed_file}},
                                {},
                                true,
                                {500},
                                "Bloquée",
                                kStoppedBody},
                    // An editor wrote the same files 2 s before the burst and
                    // does much I/O elsewhere.
                    SuspectCase{"BystanderNamedByTheKernelBeforeTheBurst",
                                {kEditor, kMapper},
                                {kEditor, kMapper},
                                {},
                                {{600, 20, -kTwoSeconds}, {500, 20, 0}},
                                true,
                                {500},
                                "Bloquée",
                                kStoppedBody},
                    SuspectCase{"BystanderSampledBeforeTheBurst",
                                {kEditor, kMapper},
                                {kEditor, kMapper},
                                {{600, Holds::the_changed_file_before_its_change},
                                 {500, Holds::the_changed_file}},
                                {},
                                true,
                                {500},
                                "Bloquée",
                                kStoppedBody},
                    SuspectCase{"OnlyABystanderBeforeTheBurst",
                                {kEditor},
                                {kEditor},
                                {{600, Holds::the_changed_file_before_its_change}},
                                {{600, 20, -kTwoSeconds}},
                                true,
                                {},
                                "Détectée",
                                kUnknownBody},
                    SuspectCase{"WorkingInTheFolderIsNoProof",
                                {kCrypter},
                                {kCrypter},
                                {{500, Holds::the_folder_as_working_folder}},
                                {},
                                true,
                                {},
                                "Détectée",
                                kUnknownBody},
                    SuspectCase{"WriterNamedByTheKernel",
                                {kCrypter},
                                {kCrypter},
                                {},
                                {{500, 20}},
                                true,
                                {500},
                                "Bloquée",
                                kStoppedBody},
                    SuspectCase{"ReusedIdIsNotTheKernelsWriter",
                                {kCrypter},
                                {kCrypter},
                                {},
                                {{500, 5}},
                                true,
                                {},
                                "Détectée",
                                kUnknownBody},
                    SuspectCase{"WriterAlreadyEnded",
                                {kBackup, kCrypter},
                                {kBackup},
                                {{500, Holds::the_changed_file}, {600, Holds::files_elsewhere}},
                                {},
                                true,
                                {},
                                "Détectée",
                                kEndedBody},
                    SuspectCase{"WriterEndedButNotYetCollected",
                                {kBackup, kCrypter},
                                {kBackup, kEndedCrypter},
                                {{500, Holds::the_changed_file}, {600, Holds::files_elsewhere}},
                                {},
                                true,
                                {},
                                "Détectée",
                                kEndedBody},
                    SuspectCase{"BigReaderThatWroteNothing",
                                {kReader},
                                {kReader},
                                {{700, Holds::the_folder_as_working_folder}},
                                {},
                                true,
                                {},
                                "Détectée",
                                kUnknownBody},
                    SuspectCase{"BackupJobWritingElsewhere",
                                {kBackup},
                                {kBackup},
                                {{600, Holds::files_elsewhere}},
                                {},
                                true,
                                {},
                                "Détectée",
                                kUnknownBody},
                    // A sample saw it hold another file that is encrypted by now.
                    SuspectCase{"WriterOfAnotherEncryptedFile",
                                {kBackup, kCrypter},
                                {kBackup, kCrypter},
                                {{500, Holds::another_encrypted_file}},
                                {},
                                true,
                                {500},
                                "Bloquée",
                                kStoppedBody},
                    SuspectCase{"WriterOfAnotherEncryptedFileRenamedSince",
                                {kBackup, kCrypter},
                                {kBackup, kCrypter},
                                {{500, Holds::another_encrypted_file_renamed_since}},
                                {},
                                true,
                                {500},
                                "Bloquée",
                                kStoppedBody},
                    SuspectCase{"WriterOfAPlainFileOnly",
                                {kBackup},
                                {kBackup},
                                {{600, Holds::a_plain_file}},
                                {},
                                true,
                                {},
                                "Détectée",
                                kUnknownBody},
                    SuspectCase{"AnotherUsersWriter",
                                {kStranger},
                                {kStranger},
                                {{800, Holds::the_changed_file}},
                                {},
                                true,
                                {},
                                "Détectée",
                                kUnknownBody},
                    SuspectCase{"WriterThatCouldNotBeStopped",
                                {kCrypter},
                                {kCrypter},
                                {{500, Holds::the_changed_file}},
                                {},
                                false,
                                {500},
                                "Détectée",
                                kNotStoppedBody}),
    test::CaseName());

}  // namespace
}  // namespace talvo
