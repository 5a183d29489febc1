#include "realtime/ransomware_check.h"

#include <gtest/gtest.h>

#include "kit/temp_folder.h"
#include "realtime/realtime_environment.h"
#include "store/history.h"

namespace talvo {
namespace {

using platform::ProcessInfo;

std::string dense_bytes() {
  std::string bytes;
  for (int round = 0; round < 8; ++round) {
    for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<char>(value));
  }
  return bytes;
}

ProcessInfo process(std::uint32_t pid, std::string name, std::uint64_t read, std::uint64_t written,
                    std::string executable = {}) {
  return {.pid = pid,
          .name = std::move(name),
          .executable = std::move(executable),
          .owner = platform::UserIds{1000, 1000, 1000, 1000},
          .start_ticks = 11,
          .bytes_read = read,
          .bytes_written = written};
}

class RansomwareCheckTest : public testing::Test {
 protected:
  void SetUp() override {
    history_save({});
    test::clear_recorded_notices();
  }

  RansomwareHooks hooks() {
    return {.now_ms = [this] { return now; },
            .processes = [this] { return (tables_taken++ == 0) ? baseline_table : alert_table; },
            .stop_process = [this](std::uint32_t pid,
                                   std::uint64_t start) -> std::expected<void, std::string> {
              stopped.emplace_back(pid, start);
              if (!stop_works) return std::unexpected(std::string("No such process (os error 3)"));
              return {};
            },
            .own = {.pid = 4242, .uid = 1000, .executable_name = "talvo"}};
  }

  // A changed file whose head looks encrypted, checked at `at` ms.
  void encrypted_write(std::string_view name, std::uint64_t at) {
    now = at;
    ransomware_check(state, folder.write(name, dense_bytes()).native(), hooks());
  }

  std::shared_ptr<RealtimeState> state = std::make_shared<RealtimeState>();
  test::TempFolder folder;
  std::uint64_t now = 0;
  std::vector<ProcessInfo> baseline_table = {process(500, "crypter", 1000, 1000)};
  std::vector<ProcessInfo> alert_table = {
      process(500, "crypter", 500'000, 500'000, "/tmp/crypter")};
  int tables_taken = 0;
  bool stop_works = true;
  std::vector<std::pair<std::uint32_t, std::uint64_t>> stopped;
};

TEST_F(RansomwareCheckTest, FifthWriteWithinTheWindowAlertsAndStopsTheWriter) {
  for (int i = 0; i < 4; ++i) encrypted_write("f" + std::to_string(i), 1000u * i);
  EXPECT_EQ(state->ransomware_alerts, 0u);
  EXPECT_EQ(state->entropy_hits.size(), 4u);
  ASSERT_TRUE(state->io_baseline.has_value());
  EXPECT_EQ(tables_taken, 1) << "one table for the baseline";

  encrypted_write("f4", 4000);
  EXPECT_EQ(state->ransomware_alerts, 1u);
  EXPECT_TRUE(state->entropy_hits.empty());
  EXPECT_FALSE(state->io_baseline.has_value());
  EXPECT_EQ(stopped, (std::vector<std::pair<std::uint32_t, std::uint64_t>>{{500, 11}}));

  const std::vector<HistoryEvent> history = history_load();
  ASSERT_EQ(history.size(), 1u);
  const std::string body =
      "« crypter (/tmp/crypter) » chiffrait vos fichiers : il a été arrêté. 5 fichier(s) "
      "touché(s) avant l'arrêt.";
  EXPECT_EQ(history[0].etype, "Protection");
  EXPECT_EQ(history[0].title, "Rançongiciel arrêté");
  EXPECT_EQ(history[0].status, "Bloquée");
  EXPECT_EQ(history[0].files, 5u);
  EXPECT_EQ(history[0].threats, 1u);
  EXPECT_EQ(history[0].duration_ms, std::nullopt);
  std::string files;
  for (int i = 0; i < 5; ++i)
    files += (i ? "\n" : "") + (folder / ("f" + std::to_string(i))).string();
  EXPECT_EQ(history[0].detail, body + "\nFichiers touchés :\n" + files);
  const auto notices = test::recorded_notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].title, "🚨 Rançongiciel arrêté");
  EXPECT_EQ(notices[0].body, body);

  encrypted_write("f5", 4001);
  EXPECT_EQ(state->entropy_hits.size(), 1u) << "a new window starts";
  for (int i = 6; i < 9; ++i) encrypted_write("f" + std::to_string(i), 4001u + i);
  EXPECT_EQ(state->ransomware_alerts, 1u);
  encrypted_write("f9", 5000);
  EXPECT_EQ(state->ransomware_alerts, 2u);
}

TEST_F(RansomwareCheckTest, WindowIsThirtySecondsExclusive) {
  for (int i = 0; i < 5; ++i) encrypted_write("a" + std::to_string(i), 7000u * i);
  EXPECT_EQ(state->ransomware_alerts, 1u) << "7 s apart: the first is 28 s old";
  for (int i = 0; i < 10; ++i) encrypted_write("b" + std::to_string(i), 100'000u + 7500u * i);
  EXPECT_EQ(state->ransomware_alerts, 1u) << "7.5 s apart: an entry 30,000 ms old is gone";
}

TEST_F(RansomwareCheckTest, SameFileRewrittenFiveTimesIsListedFiveTimes) {
  for (int i = 0; i < 5; ++i) encrypted_write("same.docx", 100u * i);
  const std::vector<HistoryEvent> history = history_load();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].files, 5u);
  const std::string path = (folder / "same.docx").string();
  EXPECT_TRUE(history[0].detail.ends_with("Fichiers touchés :\n" + path + "\n" + path + "\n" +
                                          path + "\n" + path + "\n" + path));
}

TEST_F(RansomwareCheckTest, NothingStoppedGivesTheSecondTexts) {
  struct Case {
    std::string name;
    std::vector<ProcessInfo> alert_table;
    bool stop_works;
  };
  for (const Case& c : {Case{"WriterEnded", {}, true},
                        Case{"StopFailed", {process(500, "crypter", 500'000, 500'000)}, false}}) {
    SetUp();
    state = std::make_shared<RealtimeState>();
    tables_taken = 0;
    alert_table = c.alert_table;
    stop_works = c.stop_works;
    for (int i = 0; i < 5; ++i) encrypted_write(c.name + std::to_string(i), i);
    EXPECT_EQ(state->ransomware_alerts, 1u) << c.name;
    const std::vector<HistoryEvent> history = history_load();
    ASSERT_EQ(history.size(), 1u) << c.name;
    EXPECT_EQ(history[0].title, "Chiffrement de fichiers détecté") << c.name;
    EXPECT_EQ(history[0].status, "Détectée") << c.name;
    const auto notices = test::recorded_notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].body,
              "5 fichiers viennent d'être chiffrés, mais le programme responsable s'était déjà "
              "arrêté. Lancez une analyse complète.");
  }
}

TEST_F(RansomwareCheckTest, StoppedProcessWithoutExecutableIsNamedAlone) {
  alert_table = {process(500, "crypter", 500'000, 500'000)};
  for (int i = 0; i < 5; ++i) encrypted_write("n" + std::to_string(i), i);
  const auto notices = test::recorded_notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_TRUE(notices[0].body.starts_with("« crypter » chiffrait")) << notices[0].body;
}

TEST_F(RansomwareCheckTest, PlainShortDenseAndMissingFilesNeverCount) {
  std::string zip = dense_bytes();
  zip.replace(0, 2, "PK");
  std::string short_one = dense_bytes().substr(0, 1023);
  for (int i = 0; i < 6; ++i) {
    ransomware_check(state, folder.write("zip" + std::to_string(i), zip).native(), hooks());
    ransomware_check(state, folder.write("short" + std::to_string(i), short_one).native(), hooks());
    ransomware_check(
        state, folder.write("text" + std::to_string(i), std::string(4096, 'a')).native(), hooks());
    ransomware_check(state, (folder / "missing").native(), hooks());
  }
  EXPECT_TRUE(state->entropy_hits.empty());
  EXPECT_EQ(state->ransomware_alerts, 0u);
  EXPECT_EQ(tables_taken, 0);
}

}  // namespace
}  // namespace talvo
