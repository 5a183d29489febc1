// Real-time protection against a real encryptor, as a user without root
// runs it: the encryptor and a backup job run under another user id, the
// protection runs as that user would (its processes only, no fanotify), and
// the writer can only be proven by what the samples of /proc see it hold
// open to write. The process table and the stop reach only the processes
// this test started.

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "attack_documents.h"
#include "kit/child_process.h"
#include "kit/eventually.h"
#include "kit/temp_folder.h"
#include "kit/test_user.h"
#include "platform/proc/process_table.h"
#include "platform/run/process_runner.h"
#include "realtime/ransomware_check.h"
#include "realtime/realtime_environment.h"
#include "realtime/realtime_protection.h"
#include "realtime/watcher_slots.h"
#include "store/history.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kFileBytes = 256 * 1024;

class RansomwareWriterTest : public testing::Test {
 protected:
  // No account of this machine and no other test has it: every process of
  // it is this test's.
  const std::uint32_t user = test::test_user();

  void SetUp() override {
    if (platform::own_user_id() != 0) GTEST_SKIP() << "needs root to run helpers as another user";
    history_save({});
    test::clear_recorded_notices();
    fs::create_directories(watched());
    fs::create_directories(work());
    fs::create_directories(elsewhere());
    const auto owned =
        platform::run_process("chown", {"-R", fmt::format("{0}:{0}", user), root.path().string()});
    ASSERT_TRUE(owned && owned->exit_code == 0);
    install_ransomware_hooks(hooks());
    test::forget_earlier_attacks();
    const RealtimeStatus before = realtime_status_snapshot();
    checked_before = before.files_checked;
    alerts_before = before.ransomware_alerts;
  }

  void TearDown() override {
    stop_realtime();
    for (auto& process : started) process.stop();
    install_ransomware_hooks(quiet_hooks);
  }

  fs::path watched() const { return root / "home" / "Documents"; }
  fs::path work() const { return root / "travail"; }
  fs::path elsewhere() const { return root / "sauvegardes"; }

  void write_documents(std::size_t count) {
    for (std::size_t index = 0; index < count; ++index) {
      std::ofstream(watched() / fmt::format("file{}.docx", index), std::ios::binary)
          << test::plain_document(index, kFileBytes);
    }
    const auto owned =
        platform::run_process("chown", {"-R", fmt::format("{0}:{0}", user), watched().string()});
    ASSERT_TRUE(owned && owned->exit_code == 0);
  }

  std::size_t rewritten(std::size_t count) const {
    std::size_t changed = 0;
    for (std::size_t index = 0; index < count; ++index) {
      if (test::read_file(watched() / fmt::format("file{}.docx", index)) !=
          test::plain_document(index, kFileBytes)) {
        ++changed;
      }
    }
    return changed;
  }

  // The helper under the other user's id: setpriv becomes it, same pid.
  test::ChildProcess& start_as_user(const std::vector<std::string>& arguments,
                                    std::string_view log) {
    std::vector<std::string> command = {fmt::format("--reuid={}", user),
                                        fmt::format("--regid={}", user), "--clear-groups",
                                        TALVO_ENCRYPTOR_HELPER};
    command.insert(command.end(), arguments.begin(), arguments.end());
    auto child = test::ChildProcess::start("/usr/bin/setpriv", command, root / log);
    EXPECT_TRUE(child) << child.error();
    started.push_back(std::move(*child));
    std::lock_guard lock(mutex);
    ours.insert(static_cast<std::uint32_t>(started.back().pid()));
    return started.back();
  }

  // Works in the watched folder, reads it, writes 200 MiB elsewhere, and
  // ends once "fin" is there.
  test::ChildProcess& start_backup() {
    return start_as_user({"backup", watched().string(), watched().string(),
                          (elsewhere() / "copie.bin").string(), (elsewhere() / "fin").string()},
                         "backup.log");
  }

  // The backup's exit code, waited for while its copy still grows: on a
  // loaded machine its 200 MiB take a while.
  std::optional<int> backup_end(test::ChildProcess& backup) const {
    std::optional<int> ended;
    const fs::path copy = elsewhere() / "copie.bin";
    test::eventually_while_progressing(
        [&] {
          ended = backup.wait_for_exit(std::chrono::milliseconds(0));
          return ended.has_value();
        },
        [&] {
          std::error_code error;
          return fs::file_size(copy, error);
        });
    return ended;
  }

  RansomwareHooks hooks() {
    RansomwareHooks hooks = system_ransomware_hooks();
    hooks.own.uid = user;
    hooks.processes = [owner = user] {
      std::vector<platform::ProcessInfo> table = platform::list_processes();
      std::erase_if(table, [owner](const platform::ProcessInfo& process) {
        return !platform::is_owned_by(process, owner);
      });
      return table;
    };
    hooks.stop_process = [this](std::uint32_t pid,
                                std::uint64_t start) -> std::expected<void, std::string> {
      std::lock_guard lock(mutex);
      stop_requests.push_back(pid);
      if (!ours.contains(pid)) return std::unexpected(std::string("refusé par le test"));
      return platform::kill_process(pid, start);
    };
    // No fanotify: the samples alone may prove a writer.
    hooks.view.writers_of = {};
    return hooks;
  }

  void protect() { ASSERT_TRUE(start_realtime({watched().string()}).has_value()); }

  // Every changed file has had its turn.
  void wait_until_checked(std::size_t files) {
    const auto checked = [this] {
      return realtime_status_snapshot().files_checked - checked_before;
    };
    ASSERT_TRUE(test::eventually_while_progressing([&] { return checked() >= files; }, checked))
        << checked() << " of " << files;
  }

  std::vector<HistoryEvent> alerts() const {
    std::vector<HistoryEvent> events = history_load();
    std::erase_if(events, [](const HistoryEvent& event) { return event.etype != "Protection"; });
    return events;
  }

  std::vector<std::uint32_t> stops() {
    std::lock_guard lock(mutex);
    return stop_requests;
  }

  std::string helper_label() const {
    return fmt::format("talvo-encryptor-helper ({})", TALVO_ENCRYPTOR_HELPER);
  }

  test::TempFolder root;
  std::deque<test::ChildProcess> started;  // references to them stay valid
  std::mutex mutex;
  std::set<std::uint32_t> ours;
  std::vector<std::uint32_t> stop_requests;
  RansomwareHooks quiet_hooks = current_ransomware_hooks();
  std::uint64_t checked_before = 0;
  std::uint64_t alerts_before = 0;
};

TEST_F(RansomwareWriterTest, AnEncryptorAtFullSpeedIsStoppedAndNamedAndTheBackupIsNot) {
  constexpr std::size_t kFiles = 180;
  write_documents(kFiles);
  protect();
  test::ChildProcess& backup = start_backup();
  ASSERT_TRUE(test::eventually([&] { return fs::exists(elsewhere() / "copie.bin"); }));
  // Each file's key takes its time to derive, as it does for the real thing.
  test::ChildProcess& encryptor = start_as_user(
      {"encrypt", work().string(), watched().string(), std::to_string(kFiles), "200000"},
      "encryptor.log");

  // A loaded machine slows the encryptor down, so the wait lasts while it
  // still rewrites files.
  std::optional<int> ended;
  ASSERT_TRUE(test::eventually_while_progressing(
      [&] {
        ended = encryptor.wait_for_exit(std::chrono::milliseconds(0));
        return ended.has_value();
      },
      [&] { return rewritten(kFiles); }));
  ASSERT_EQ(ended, 128 + 9) << "the encryptor was not stopped";
  const std::size_t done = rewritten(kFiles);
  EXPECT_LT(done, kFiles) << "stopped before it rewrote them all";
  wait_until_checked(done);

  EXPECT_EQ(stops(), std::vector<std::uint32_t>{static_cast<std::uint32_t>(encryptor.pid())});
  const std::vector<HistoryEvent> raised = alerts();
  ASSERT_EQ(raised.size(), 1u) << "one attack, one alert";
  EXPECT_EQ(raised[0].status, "Bloquée");
  EXPECT_TRUE(raised[0].detail.starts_with("« " + helper_label() + " » chiffrait vos fichiers"))
      << raised[0].detail;
  EXPECT_EQ(realtime_status_snapshot().ransomware_alerts - alerts_before, 1u);
  const std::vector<test::Notice> notices = test::recorded_notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].title, "🚨 Rançongiciel arrêté");

  std::ofstream(elsewhere() / "fin") << "fin";
  EXPECT_EQ(backup_end(backup), 0) << "the backup job ran to its end";
}

// Quick keys: the encryptor is most often done before a sample sees it, and
// then no one can be named. Either way the attack is one alert, and nothing
// but the encryptor is named or stopped.
TEST_F(RansomwareWriterTest, EightQuickFilesAreOneAlertThatNamesOrStopsNothingButTheEncryptor) {
  constexpr std::size_t kFiles = 8;
  write_documents(kFiles);
  protect();
  test::ChildProcess& encryptor = start_as_user(
      {"encrypt", work().string(), watched().string(), std::to_string(kFiles), "1000"},
      "encryptor.log");
  const std::uint32_t pid = static_cast<std::uint32_t>(encryptor.pid());
  const std::optional<int> ended = encryptor.wait_for_exit(std::chrono::seconds(60));
  ASSERT_TRUE(ended.has_value()) << "the encryptor neither ended nor was stopped";
  wait_until_checked(rewritten(kFiles));

  const std::vector<HistoryEvent> raised = alerts();
  ASSERT_EQ(raised.size(), 1u) << "one attack, one alert";
  const std::string& detail = raised[0].detail;
  if (detail.starts_with("« ")) {
    EXPECT_TRUE(detail.starts_with("« " + helper_label() + " »")) << detail;
  }
  for (const std::uint32_t stopped : stops()) EXPECT_EQ(stopped, pid);
}

TEST_F(RansomwareWriterTest, ABackupJobReadingTheFolderItWorksInIsNeverStopped) {
  write_documents(20);
  protect();
  test::ChildProcess& backup = start_backup();
  ASSERT_TRUE(test::eventually([&] { return fs::exists(elsewhere() / "copie.bin"); }));
  // Encrypted-looking files appear, written by no process of the user.
  for (int index = 0; index < 5; ++index) {
    std::string dense;
    for (int round = 0; round < 64; ++round) {
      for (int value = 0; value < 256; ++value) {
        dense.push_back(static_cast<char>((value * 7 + round * 13 + index) & 0xff));
      }
    }
    std::ofstream(watched() / fmt::format("dense{}.bin", index), std::ios::binary) << dense;
  }
  wait_until_checked(5);
  ASSERT_TRUE(test::eventually([&] { return !alerts().empty(); }));

  EXPECT_TRUE(stops().empty());
  ASSERT_EQ(alerts().size(), 1u);
  EXPECT_NE(alerts()[0].detail.find("aucun programme n'a pu être désigné"), std::string::npos);
  std::ofstream(elsewhere() / "fin") << "fin";
  EXPECT_EQ(backup_end(backup), 0);
}

}  // namespace
}  // namespace talvo
