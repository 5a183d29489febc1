// Detections wait for the package index off the pump: while one waits for a
// slow package database, the pump goes on scanning the next file, and what
// it finds meanwhile is handled as one batch.

#include "realtime/detection_queue.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "kit/eventually.h"
#include "kit/immutable_file.h"
#include "kit/package_database.h"
#include "kit/parked_thread.h"
#include "kit/sample_text.h"
#include "kit/temp_folder.h"
#include "platform/base/os_error.h"
#include "quarantine/quarantine_index.h"
#include "quarantine/quarantine_store.h"
#include "realtime/changed_file.h"
#include "realtime/event_pump.h"
#include "realtime/realtime_environment.h"
#include "store/history.h"
#include "store/stats.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;

// A package database that answers only once the test lets it.
class HeldDatabase final : public platform::PackageDatabase {
 public:
  explicit HeldDatabase(fs::path root) : root_(std::move(root)) {}

  fs::path root() override {
    ++asked;
    released_.wait();
    return root_;
  }

  void release() { release_.set_value(); }

  std::atomic<int> asked{0};

 private:
  fs::path root_;
  std::promise<void> release_;
  std::shared_future<void> released_{release_.get_future().share()};
};

struct Counts {
  std::uint64_t files_checked = 0;
  std::uint64_t threats_caught = 0;
};

Counts counts_of(RealtimeState& state) {
  std::lock_guard lock(state.mutex);
  return {state.files_checked, state.threats_caught};
}

TEST(DetectionQueue, ThePumpScansOnWhileADetectionWaitsForThePackageIndex) {
  quarantine_clear_all();
  test::TempFolder folder;
  test::TempFolder database;
  const fs::path threat = folder.write("outil.com", test::eicar_text());
  const fs::path other = folder.write("note.txt", "contenu ordinaire");
  test::write_package_database(database.path(), "outils-fixture", {});
  const auto held = std::make_shared<HeldDatabase>(database.path());
  const platform::ScopedStandIn<platform::PackageDatabase> packages(held);

  auto state = std::make_shared<RealtimeState>();
  ScannedFiles scanned;
  DetectionQueue detections(state);
  const PumpHooks hooks =
      realtime_pump_hooks(WatchRoots::open({folder.path().native()}), state, scanned, detections);
  std::thread pump([&] {
    hooks.handle(threat.native());
    hooks.handle(other.native());
  });
  const bool scanned_on = test::eventually(
      [&] { return held->asked.load() > 0 && counts_of(*state).files_checked == 2; });
  const Counts while_held = counts_of(*state);
  const bool threat_still_there = fs::exists(threat);
  held->release();
  pump.join();
  detections.drain();

  EXPECT_TRUE(scanned_on) << "fichiers analysés : " << while_held.files_checked;
  EXPECT_EQ(while_held.threats_caught, 0u);
  EXPECT_TRUE(threat_still_there);
  EXPECT_EQ(counts_of(*state).threats_caught, 1u);
  EXPECT_FALSE(fs::exists(threat));
  EXPECT_TRUE(fs::exists(other));
  quarantine_clear_all();
}

// How many of `texts` name `path` within parentheses or before " mis en".
template <typename Texts, typename Text>
std::size_t naming(const Texts& texts, Text text_of, const fs::path& path) {
  return static_cast<std::size_t>(std::ranges::count_if(texts, [&](const auto& item) {
    const std::string text = text_of(item);
    return text.find("(" + path.string() + ")") != std::string::npos ||
           text.find(path.string() + " mis en") != std::string::npos;
  }));
}

// While the first detection waits for the package index, the next ones queue
// up: the batch they form records each file once, in the index, the history,
// the statistics and the notices, and the files it leaves in place (an
// installed package's own, one replaced since the scan) cost the others
// nothing and are not reported as blocked.
TEST(DetectionQueue, ABatchRecordsEachDetectionOnce) {
  history_save({});
  quarantine_clear_all();
  test::clear_recorded_notices();
  test::TempFolder folder;
  test::TempFolder database;
  std::vector<fs::path> threats;
  for (int i = 0; i < 12; ++i) {
    threats.push_back(folder.write(fmt::format("menace-{}.com", i), test::eicar_text()));
  }
  const fs::path shipped = folder.write("outil", test::eicar_text());
  const fs::path replaced = folder.write("remplacé.com", test::eicar_text());
  test::write_package_database(database.path(), "outils-fixture", {shipped});
  const auto held = std::make_shared<HeldDatabase>(database.path());
  const platform::ScopedStandIn<platform::PackageDatabase> packages(held);

  const std::shared_ptr<const WatchRoots> roots = WatchRoots::open({folder.path().native()});
  auto state = std::make_shared<RealtimeState>();
  ScannedFiles scanned;
  DetectionQueue detections(state);
  const Stats before = stats_load();
  std::vector<fs::path> found = threats;
  found.insert(found.begin() + 5, shipped);
  found.insert(found.begin() + 8, replaced);
  for (const fs::path& path : found) {
    std::optional<SettledFile> file = open_settled_file(*roots, path.native());
    ASSERT_TRUE(file) << path;
    handle_changed_file(state, std::move(*file), scanned, detections);
  }
  // Another file under its name, made while the scanned one still holds its inode.
  fs::rename(folder.write("nouveau", "contenu ordinaire"), replaced);
  EXPECT_TRUE(test::eventually([&] { return held->asked.load() > 0; }));
  held->release();
  detections.drain();

  const std::vector<QuarantineEntry> index = quarantine_load_index();
  const std::vector<HistoryEvent> history = history_load();
  const auto entry_path = [](const QuarantineEntry& entry) {
    return "(" + entry.original_path + ")";
  };
  const auto event_text = [](const HistoryEvent& event) { return event.detail; };
  for (const fs::path& threat : threats) {
    SCOPED_TRACE(threat);
    EXPECT_FALSE(fs::exists(threat));
    EXPECT_EQ(naming(index, entry_path, threat), 1u);
    EXPECT_EQ(naming(history, event_text, threat), 1u);
  }
  EXPECT_EQ(index.size(), threats.size());
  EXPECT_EQ(std::ranges::count(history, "Bloquée", &HistoryEvent::status), 12);
  EXPECT_EQ(history.size(), threats.size() + 1);
  EXPECT_TRUE(fs::exists(shipped));
  EXPECT_EQ(naming(history, event_text, shipped), 1u);
  EXPECT_EQ(test::read_file(replaced), "contenu ordinaire");
  EXPECT_EQ(naming(history, event_text, replaced), 0u);

  EXPECT_EQ(counts_of(*state).threats_caught, threats.size());
  const Stats after = stats_load();
  EXPECT_EQ(after.threats_blocked - before.threats_blocked, threats.size());
  EXPECT_EQ(after.threats_unhandled - before.threats_unhandled, 1u);
  ASSERT_TRUE(test::wait_for_notices(threats.size()));
  const std::vector<test::Notice> notices = test::recorded_notices();
  EXPECT_EQ(notices.size(), threats.size());
  for (const fs::path& threat : threats) {
    EXPECT_EQ(naming(
                  notices, [](const test::Notice& notice) { return notice.body; }, threat),
              1u)
        << threat;
  }
  quarantine_clear_all();
}

// A threat whose original cannot be removed stays where it is: it is
// recorded as found, not blocked, with the quarantine's reason, counted as
// not handled, and the user is told; the file beside it goes as usual.
TEST(DetectionQueue, AThreatThatCannotBeQuarantinedIsRecordedCountedAndTold) {
  history_save({});
  quarantine_clear_all();
  test::clear_recorded_notices();
  test::TempFolder folder;
  test::TempFolder database;
  const fs::path locked = folder.write("verrouille.com", test::eicar_text());
  const fs::path taken = folder.write("ordinaire.com", test::eicar_text());
  test::write_package_database(database.path(), "outils-fixture", {});
  const test::ScopedPackageDatabase packages(database.path());
  const test::ImmutableFile immutable(locked);
  if (!immutable.applied()) GTEST_SKIP() << "no immutable attribute on this file system";

  const std::shared_ptr<const WatchRoots> roots = WatchRoots::open({folder.path().native()});
  auto state = std::make_shared<RealtimeState>();
  ScannedFiles scanned;
  DetectionQueue detections(state);
  const Stats before = stats_load();
  for (const fs::path& path : {locked, taken}) {
    std::optional<SettledFile> file = open_settled_file(*roots, path.native());
    ASSERT_TRUE(file) << path;
    handle_changed_file(state, std::move(*file), scanned, detections);
  }
  detections.drain();

  EXPECT_TRUE(fs::exists(locked));
  EXPECT_FALSE(fs::exists(taken));
  const std::string reason =
      "Suppression de l'original impossible : " + platform::os_error_text(EPERM);
  const std::vector<HistoryEvent> history = history_load();
  ASSERT_EQ(history.size(), 2u);
  const auto kept = std::ranges::find(history, "Non traitée", &HistoryEvent::status);
  ASSERT_NE(kept, history.end());
  EXPECT_EQ(kept->title, "Menace détectée");
  EXPECT_TRUE(
      kept->detail.ends_with(" non mis en quarantaine (" + locked.string() + ") : " + reason))
      << kept->detail;
  EXPECT_EQ(std::ranges::count(history, "Bloquée", &HistoryEvent::status), 1);

  EXPECT_EQ(counts_of(*state).threats_caught, 1u);
  const Stats after = stats_load();
  EXPECT_EQ(after.threats_blocked - before.threats_blocked, 1u);
  EXPECT_EQ(after.threats_unhandled - before.threats_unhandled, 1u);

  ASSERT_TRUE(test::wait_for_notices(2));
  const std::vector<test::Notice> notices = test::recorded_notices();
  ASSERT_EQ(notices.size(), 2u);
  const auto told = std::ranges::find(notices, "⚠️ Menace détectée", &test::Notice::title);
  ASSERT_NE(told, notices.end());
  EXPECT_TRUE(
      told->body.ends_with(" : " + locked.string() + " non mis en quarantaine. " + reason + "."))
      << told->body;
  EXPECT_EQ(std::ranges::count(notices, "⚠️ Menace bloquée", &test::Notice::title), 1);
  quarantine_clear_all();
}

// Protection switched off (or the program ending) while a detection is
// handled and another waits behind it: the one waiting is handled too before
// the queue's thread ends, never dropped. The queue is stopped once its
// thread holds the first detection at the package index, and that one goes
// on only once the stop has begun.
TEST(DetectionQueue, WhatStillWaitsWhenItStopsIsHandled) {
  history_save({});
  quarantine_clear_all();
  test::TempFolder folder;
  test::TempFolder database;
  const fs::path first = folder.write("premiere.com", test::eicar_text());
  const fs::path waiting = folder.write("suivante.com", test::eicar_text());
  test::write_package_database(database.path(), "outils-fixture", {});
  const auto held = std::make_shared<HeldDatabase>(database.path());
  const platform::ScopedStandIn<platform::PackageDatabase> packages(held);

  const std::shared_ptr<const WatchRoots> roots = WatchRoots::open({folder.path().native()});
  auto state = std::make_shared<RealtimeState>();
  ScannedFiles scanned;
  auto detections = std::make_unique<DetectionQueue>(state);
  const auto add = [&](const fs::path& path) {
    std::optional<SettledFile> file = open_settled_file(*roots, path.native());
    ASSERT_TRUE(file) << path;
    handle_changed_file(state, std::move(*file), scanned, *detections);
  };
  add(first);
  ASSERT_TRUE(test::eventually([&] { return held->asked.load() > 0; }));
  add(waiting);
  std::atomic<int> stopper_id{0};
  std::thread stopper([&] {
    stopper_id = test::this_thread_id();
    detections.reset();
  });
  // The stop waits for the queue's thread, which still holds the first one.
  const bool stop_waits = test::eventually(
      [&] { return stopper_id.load() != 0 && test::is_parked_in_wait(stopper_id.load()); });
  held->release();
  stopper.join();

  EXPECT_TRUE(stop_waits);
  for (const fs::path& threat : {first, waiting}) {
    SCOPED_TRACE(threat);
    EXPECT_FALSE(fs::exists(threat));
    EXPECT_EQ(
        naming(
            quarantine_load_index(),
            [](const QuarantineEntry& entry) { return "(" + entry.original_path + ")"; }, threat),
        1u);
    EXPECT_EQ(naming(
                  history_load(), [](const HistoryEvent& event) { return event.detail; }, threat),
              1u);
  }
  EXPECT_EQ(counts_of(*state).threats_caught, 2u);
  quarantine_clear_all();
}

}  // namespace
}  // namespace talvo
