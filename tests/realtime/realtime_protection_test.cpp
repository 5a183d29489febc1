/*
 * Checks real-time protection end to end: default watch folders drawn from the desktop's user-dirs
 * file, starting and stopping with the status and history they leave, the status JSON, exclusions,
 * and scanning through the real watcher. Each fixture test begins with an empty history and no
 * recorded notices, and stops protection at the end. The shared test environment supplies the home
 * folder and the recording notice sink. Most checks rely on `settle`: once a clean marker file
 * shows up as the last event, every change made before it has been handled.
 */
#include "realtime/realtime_protection.h"

#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include "kit/environment.h"
#include "kit/eventually.h"
#include "kit/exclusions.h"
#include "kit/failing_watch_wait.h"
#include "kit/sample_text.h"
#include "kit/temp_folder.h"
#include "platform/base/os_error.h"
#include "quarantine/quarantine_list.h"
#include "quarantine/quarantine_store.h"
#include "realtime/event_pump.h"
#include "realtime/folder_rescan.h"
#include "realtime/realtime_environment.h"
#include "realtime/restored_files.h"
#include "realtime/watch_events.h"
#include "realtime/watch_roots.h"
#include "store/history.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The folders are Downloads, Desktop, Documents, Pictures, Videos and Music, in that order. Here
// Desktop is renamed to Bureau, Pictures is set to the home itself and so switched off, and Music
// is a plain file. That leaves Downloads, Bureau and Documents.
TEST(DefaultWatchFoldersTest, ExistingUserFoldersInTableOrder) {
  test::TempFolder home;
  fs::create_directories(home / "Documents");
  fs::create_directories(home / "Downloads");
  fs::create_directories(home / "Bureau");
  home.write("Music", "a file, not a folder");
  // Points the config lookup at a folder inside this temporary home, so the user-dirs file written
  // next is the one read.
  test::ScopedEnvironment config("XDG_CONFIG_HOME", (home / "config").string());
  home.write("config/user-dirs.dirs",
             "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\nXDG_PICTURES_DIR=\"$HOME/\"\n");
  EXPECT_EQ(default_watch_folders(home.path().string()),
            (std::vector<std::string>{(home / "Downloads").string(), (home / "Bureau").string(),
                                      (home / "Documents").string()}));
}

// The desktop switches a user folder off by naming the home itself, on the
// last line that sets it: the folder is not watched, even where a folder of
// its usual name exists.
TEST(DefaultWatchFoldersTest, AFolderSwitchedOffIsNotWatched) {
  test::TempFolder home;
  for (const char* name : {"Documents", "Downloads", "Desktop", "Music", "Bureau"}) {
    fs::create_directories(home / name);
  }
  test::ScopedEnvironment config("XDG_CONFIG_HOME", (home / "config").string());
  // Documents names the home and is switched off. For Desktop the last line wins, so Bureau is
  // watched and the Desktop folder is not. Music's last line names the home, so it is off even
  // though Music exists.
  home.write("config/user-dirs.dirs",
             "XDG_DOCUMENTS_DIR=\"$HOME\"\n"
             "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DESKTOP_DIR=\"$HOME/Bureau\"\n"
             "XDG_MUSIC_DIR=\"$HOME/Music\"\nXDG_MUSIC_DIR=\"$HOME\"\n");
  const std::vector<std::string> watched = {(home / "Downloads").string(),
                                            (home / "Bureau").string()};
  EXPECT_EQ(default_watch_folders(home.path().string()), watched);
  // The folders looked for keep Pictures and Videos, which are missing but still sought, and drop
  // the switched-off Documents and Music.
  EXPECT_EQ(looked_for_watch_folders(home.path().string()),
            (std::vector<std::string>{(home / "Downloads").string(), (home / "Bureau").string(),
                                      (home / "Pictures").string(), (home / "Videos").string()}));
}

class RealtimeProtectionTest : public testing::Test {
 protected:
  void SetUp() override {
    // Empties the history so each test can count its own entries from zero.
    history_save({});
    test::clear_recorded_notices();
  }
  // Stopping again after a test that already stopped does no harm, as the double stop in
  // `StartStopAndTheStatus` shows.
  void TearDown() override { stop_realtime(); }

  // Writes a clean file and waits until it has been scanned: every change
  // made before it has been dealt with by then.
  void settle(std::string_view name) {
    // The marker's content is clean, so it only moves `last_event` and causes no notice or
    // quarantine.
    const fs::path marker = folder.write(name, "rien de particulier");
    ASSERT_TRUE(
        test::eventually([&] { return realtime_status_snapshot().last_event == marker.string(); }));
  }

  test::TempFolder folder;
};

TEST_F(RealtimeProtectionTest, StartStopAndTheStatus) {
  test::TempFolder other;
  // The request mixes a missing folder and a duplicate; the status repeats the list exactly as
  // asked, not just the folders really watched.
  const std::vector<std::string> folders = {folder.path().string(), "/nonexistent/talvo",
                                            other.path().string(), folder.path().string()};
  const auto started_answer = start_realtime(folders);
  ASSERT_TRUE(started_answer) << started_answer.error();
  const RealtimeStatus& started = *started_answer;
  EXPECT_TRUE(started.active);
  EXPECT_EQ(started.watched, folders);
  EXPECT_FALSE(started.watch_limit_reached);
  const std::vector<HistoryEvent> history = history_load();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].title, "Protection en temps réel activée");
  EXPECT_EQ(history[0].detail, "Surveillance des dossiers utilisateur démarrée.");

  stop_realtime();
  // The second stop finds protection already off and changes nothing.
  stop_realtime();
  const RealtimeStatus stopped = realtime_status_snapshot();
  EXPECT_FALSE(stopped.active);
  // After a stop, the status still names the folders of the last start.
  EXPECT_EQ(stopped.watched, folders);

  const auto nothing = start_realtime({"/nonexistent/talvo"});
  ASSERT_FALSE(nothing) << "a start that watches nothing is no protection";
  // Only the start of the message is compared, because it ends with the operating system's text
  // for why the path could not be watched.
  EXPECT_TRUE(nothing.error().starts_with(
      "La protection en temps réel n’a pas pu être activée : aucun des dossiers demandés n’a pu "
      "être surveillé (/nonexistent/talvo : "))
      << nothing.error();
  EXPECT_FALSE(realtime_status_snapshot().active);
  EXPECT_EQ(realtime_status_snapshot().watched, folders);
  // A failed start leaves protection off, keeps the folders of the earlier start and writes no
  // history entry.
  EXPECT_EQ(history_load().size(), 1u);
}

// A home without any of the folders: the start names each folder it looks for.
TEST_F(RealtimeProtectionTest, AHomeWithoutUserFoldersSaysWhichItLooksFor) {
  const test::TempFolder home;
  const test::ScopedEnvironment home_variable("HOME", home.path().string());
  const test::ScopedEnvironment config("XDG_CONFIG_HOME", (home / "config").string());
  // Music is renamed to Musique, which does not exist, so the message lists all six folders in
  // table order with Musique in Music's place.
  home.write("config/user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/Musique\"\n");
  const auto started = start_realtime({});
  ASSERT_FALSE(started);
  const std::string h = home.path().string();
  EXPECT_EQ(started.error(),
            "La protection en temps réel n’a pas pu être activée : aucun des dossiers qu’elle "
            "surveille n’existe (elle cherche : " +
                h + "/Downloads, " + h + "/Desktop, " + h + "/Documents, " + h + "/Pictures, " + h +
                "/Videos, " + h + "/Musique).");
  EXPECT_FALSE(realtime_status_snapshot().active);
  // A start that fails here writes nothing to the history.
  EXPECT_TRUE(history_load().empty());
}

TEST_F(RealtimeProtectionTest, StatusGoesInactiveWhenTheWatchedFolderVanishes) {
  test::TempFolder parent;
  fs::create_directories(parent / "watched");
  ASSERT_TRUE(start_realtime({(parent / "watched").string()}).has_value());
  // Renaming the watched folder away is enough for the status to turn inactive, without any call
  // to stop.
  fs::rename(parent / "watched", parent / "renamed");
  EXPECT_TRUE(test::eventually([] { return !realtime_status_snapshot().active; }));
}

// The watcher's thread cannot wait any more: protection says it is off and
// why, the history says so once, and the next start watches again.
TEST_F(RealtimeProtectionTest, AWatcherThatEndsTurnsProtectionOffWithTheReason) {
  {
    test::ScopedWatchWaitFailure failing(ENOMEM, 0, false);
    ASSERT_TRUE(start_realtime({folder.path().string()}).has_value());
    // The wait under way goes through; the next one, after this file, fails.
    failing.arm();
    // This write wakes the wait under way; the wait after it fails with ENOMEM, which ends the
    // watcher.
    folder.write("réveil.txt", "rien de particulier");
    ASSERT_TRUE(test::eventually([] { return !realtime_status_snapshot().active; }));
  }
  const RealtimeStatus ended = realtime_status_snapshot();
  // The reason is built from the operating system's text for the error, so it matches the
  // platform's wording.
  EXPECT_EQ(ended.stop_reason,
            "La protection en temps réel s’est arrêtée : l’attente des notifications a échoué (" +
                platform::os_error_text(ENOMEM) + ").");
  EXPECT_EQ(realtime_status_to_json(ended)["stop_reason"], ended.stop_reason);
  // Written by the watcher's thread just after the state changed.
  ASSERT_TRUE(test::eventually([] { return history_load().size() == 2; }));
  // The history lists the newest entry first: the stop comes before the start from the beginning
  // of the test.
  const std::vector<HistoryEvent> history = history_load();
  EXPECT_EQ(history[0].title, "Protection en temps réel arrêtée");
  EXPECT_EQ(history[0].detail, ended.stop_reason);

  // A new start clears the earlier stop reason.
  const auto again = start_realtime({folder.path().string()});
  ASSERT_TRUE(again) << again.error();
  EXPECT_TRUE(again->active);
  EXPECT_EQ(again->stop_reason, "");
  // The marker is scanned only if the restarted watcher really works; the history then holds
  // start, stop and the new start.
  settle("après.txt");
  EXPECT_TRUE(realtime_status_snapshot().active);
  EXPECT_EQ(history_load().size(), 3u);
}

TEST_F(RealtimeProtectionTest, StatusJsonForm) {
  // The byte 0xFF is not valid UTF-8, so in the JSON it becomes U+FFFD, bytes EF BF BD. Fields the
  // status leaves unset appear with their defaults: false, an empty reason and an empty excluded
  // list.
  const RealtimeStatus status{.active = true,
                              .watched = {"/h/Documents", "/h/bad\xff"},
                              .files_checked = 3,
                              .threats_caught = 2,
                              .ransomware_alerts = 1,
                              .last_event = "/h/Documents/a.txt"};
  EXPECT_EQ(
      realtime_status_to_json(status).dump(),
      "{\"active\":true,\"watched\":[\"/h/Documents\",\"/h/bad\xEF\xBF\xBD\"],"
      "\"files_checked\":3,\"threats_caught\":2,\"ransomware_alerts\":1,"
      "\"last_event\":\"/h/Documents/a.txt\",\"watch_limit_reached\":false,\"stop_reason\":\"\","
      "\"excluded\":[]}");
}

// A watched folder the user excluded afterwards is told as such, for as long
// as the exclusion holds, while the others stay watched as before.
TEST_F(RealtimeProtectionTest, StatusNamesTheWatchedFoldersThatAreExcluded) {
  fs::create_directories(folder / "Musique");
  fs::create_directories(folder / "Documents");
  const std::vector<std::string> watched = {(folder / "Musique").string(),
                                            (folder / "Documents").string()};
  ASSERT_TRUE(start_realtime(watched).has_value());
  EXPECT_EQ(realtime_status_snapshot().excluded, std::vector<std::string>{});
  {
    // The exclusion is written in capitals yet still matches Musique, and `excluded` reports the
    // watched path as the user gave it.
    const test::ScopedExclusions exclusions({(folder / "MUSIQUE").string()});
    const RealtimeStatus status = realtime_status_snapshot();
    EXPECT_EQ(status.watched, watched);
    EXPECT_EQ(status.excluded, std::vector<std::string>{watched[0]});
    EXPECT_EQ(realtime_status_to_json(status)["excluded"], Json::array({watched[0]}));
  }
  // The excluded list is worked out at each snapshot, so it empties again once the exclusion is
  // gone.
  EXPECT_EQ(realtime_status_snapshot().excluded, std::vector<std::string>{});
}

TEST_F(RealtimeProtectionTest, InfectedFileSavedFiveTimesIsScannedOnceAndQuarantined) {
  ASSERT_TRUE(start_realtime({folder.path().string()}).has_value());
  const RealtimeStatus before = realtime_status_snapshot();
  const fs::path target = folder / "facture.txt";
  Clock::time_point last_write;
  for (int i = 0; i < 5; ++i) {
    // Each save adds one more trailing space, so five writes leave five different contents under
    // one name.
    folder.write("facture.txt", test::eicar_text() + std::string(static_cast<std::size_t>(i), ' '));
    last_write = Clock::now();
  }
  ASSERT_TRUE(test::wait_for_notices(1));
  const auto waited = Clock::now() - last_write;
  // The file is handled once, only after it has been quiet for at least 1200 ms since the last
  // write; `files_checked` then rises by exactly 1, not 5.
  EXPECT_GE(waited, std::chrono::milliseconds(1200)) << "handled only once quiet";
  std::cout << "handled after "
            << std::chrono::duration_cast<std::chrono::milliseconds>(waited).count() << " ms\n";

  const RealtimeStatus after = realtime_status_snapshot();
  EXPECT_EQ(after.files_checked, before.files_checked + 1);
  EXPECT_EQ(after.threats_caught, before.threats_caught + 1);
  EXPECT_EQ(after.last_event, target.string());
  EXPECT_FALSE(fs::exists(target));
  const auto notices = test::recorded_notices();
  ASSERT_EQ(notices.size(), 1u);
  // The popup title has a warning sign, while the history entry is filed under the type "Menaces".
  EXPECT_EQ(notices[0].title, "⚠️ Menace bloquée");
  EXPECT_TRUE(notices[0].body.ends_with(" : " + target.string() + " mis en quarantaine."))
      << notices[0].body;
  const QuarantineList list = quarantine_list();
  ASSERT_FALSE(list.entries.empty());
  EXPECT_EQ(list.entries.front().original_path, target.string());
  const std::vector<HistoryEvent> history = history_load();
  ASSERT_FALSE(history.empty());
  EXPECT_EQ(history.front().etype, "Menaces");
  EXPECT_NE(history.front().detail.find(target.string()), std::string::npos);

  // Given back by the user: not taken again straight away.
  ASSERT_TRUE(quarantine_restore_entry(list.entries.front().id).has_value());
  // Marks the restored file so that writing it back does not trigger a new detection; after both
  // markers are scanned, it must still be there.
  pass_over_restored_file(target.string());
  settle("apres_restauration.txt");
  settle("apres_restauration_2.txt");
  EXPECT_TRUE(fs::exists(target));
}

TEST_F(RealtimeProtectionTest, TemporaryEmptyAndDataFolderFilesAreLeftAlone) {
  // The data folder sits inside the watched tree, so its files raise events that protection must
  // skip.
  test::ScopedEnvironment data("LOCALAPPDATA", (folder / "appdata").string());
  ASSERT_TRUE(start_realtime({folder.path().string()}).has_value());
  const RealtimeStatus before = realtime_status_snapshot();
  const std::string infected = test::eicar_text();
  // Lock files (`~$`), `.part` files whatever the case of the name before them, `.TMP` in capitals
  // and `.DS_Store` are all skipped although infected. The empty file and the file in the data
  // folder are skipped too.
  for (const char* name : {"~$a.docx", "x.part", "film.MKV.part", "notes.TMP", ".DS_Store"}) {
    folder.write(name, infected);
  }
  folder.write("vide.txt", "");
  folder.write("appdata/TALVO/piege.txt", infected);
  settle("temoin_1.txt");
  settle("temoin_2.txt");
  // Only the two markers count as checked: 2, not 9.
  EXPECT_EQ(realtime_status_snapshot().files_checked, before.files_checked + 2);
  EXPECT_TRUE(fs::exists(folder / "x.part"));
  EXPECT_TRUE(fs::exists(folder / "appdata/TALVO/piege.txt"));
  EXPECT_EQ(realtime_status_snapshot().threats_caught, before.threats_caught);
}

TEST_F(RealtimeProtectionTest, FileInAFolderCreatedAfterTheStartIsScanned) {
  ASSERT_TRUE(start_realtime({folder.path().string()}).has_value());
  // The folder is made after the start, so finding the file shows that new subfolders are watched
  // too.
  fs::create_directories(folder / "nouveau/dossier");
  const fs::path target = folder.write("nouveau/dossier/outil.txt", test::eicar_text());
  ASSERT_TRUE(test::wait_for_notices(1));
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(RealtimeProtectionTest, AFolderReadAgainQuarantinesEachThreatItMeets) {
  // 300 files, of which only f0 and f1 are infected, are read again straight from disk with no
  // watcher running.
  const std::size_t count = 300;
  for (std::size_t i = 0; i < count; ++i) {
    folder.write("relu/f" + std::to_string(i) + ".com",
                 i < 2 ? test::eicar_text() : "contenu ordinaire " + std::to_string(i));
  }
  const std::shared_ptr<const WatchRoots> roots = WatchRoots::open({folder.path().string()});
  ASSERT_EQ(roots->roots().size(), 1u);
  const std::uint64_t before = realtime_status_snapshot().files_checked;
  ScannedFiles scanned;
  DetectionQueue detections(realtime_state());
  // `since = 0` lets the rescan take every file in "relu", whatever its modification time.
  rescan_kept_folders(realtime_state(),
                      {.folders = {{&roots->roots().front(), "relu"}}, .since = 0},
                      realtime_data_folder(), scanned, detections);
  // Draining the queue first means every detection found by the rescan has been quarantined and
  // announced before the checks below.
  detections.drain();

  EXPECT_EQ(realtime_status_snapshot().files_checked, before + count);
  const std::vector<test::Notice> notices = test::recorded_notices();
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_FALSE(fs::exists(folder / "relu/f0.com"));
  EXPECT_FALSE(fs::exists(folder / "relu/f1.com"));
}

TEST_F(RealtimeProtectionTest, AFloodPastTheLimitHidesNoThreatAndEveryFileIsScanned) {
  ASSERT_TRUE(start_realtime({folder.path().string()}).has_value());
  const RealtimeStatus before = realtime_status_snapshot();
  // Past the limit of waiting files, with threats at the start, the middle and the end.
  const std::size_t count = kPendingLimit + 600;
  const std::vector<std::size_t> infected = {10, count / 2, count - 1};
  for (std::size_t i = 0; i < count; ++i) {
    const bool threat = std::ranges::find(infected, i) != infected.end();
    folder.write("flot/f" + std::to_string(i) + ".com",
                 threat ? test::eicar_text() : "contenu ordinaire " + std::to_string(i));
  }
  const auto files_checked = [] { return realtime_status_snapshot().files_checked; };
  // This waits for as long as `files_checked` keeps rising, and gives up only when scanning
  // stalls. Exactly 3 new threats must be caught.
  ASSERT_TRUE(test::eventually_while_progressing(
      [&] {
        return realtime_status_snapshot().threats_caught == before.threats_caught + infected.size();
      },
      files_checked))
      << realtime_status_snapshot().threats_caught;
  for (const std::size_t i : infected) {
    EXPECT_FALSE(fs::exists(folder / ("flot/f" + std::to_string(i) + ".com"))) << i;
  }
  // Every file of the flood must still be checked, beyond the limit of waiting files.
  EXPECT_TRUE(test::eventually_while_progressing(
      [&] { return files_checked() >= before.files_checked + count; }, files_checked))
      << files_checked() - before.files_checked;
}

}  // namespace
}  // namespace talvo
