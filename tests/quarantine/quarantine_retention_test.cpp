// Entries older than the retention leave as the quarantine's own delete drops
// one, blob then index, all of them in one change of the index and one of the
// history, each logged as one action; the others stay untouched. What could
// not be done goes to the start-up log with why.

#include "quarantine/quarantine_retention.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "kit/failing_write_steps.h"
#include "logs/startup_log.h"
#include "platform/base/os_error.h"
#include "platform/base/stand_in.h"
#include "platform/files/file_write_steps.h"

#include "quarantine/quarantine_index.h"
#include "quarantine/quarantine_store.h"
#include "quarantine_fixture.h"
#include "store/history.h"

namespace talvo {
namespace {

constexpr std::uint64_t kNow = 1'800'000'000;
constexpr std::uint64_t kDay = 86'400;

class QuarantineRetention : public test::QuarantineTest {
 protected:
  void SetUp() override { history_save({}); }

  // A quarantined file dated as the test says.
  QuarantineEntry dated(std::string_view name, std::uint64_t date_epoch) {
    QuarantineEntry entry = quarantined(name, "contenu");
    std::vector<QuarantineEntry> index = quarantine_load_index();
    for (QuarantineEntry& stored : index) {
      if (stored.id == entry.id) stored.date_epoch = date_epoch;
    }
    quarantine_save_index(index);
    entry.date_epoch = date_epoch;
    return entry;
  }

  std::vector<std::string> names_left() const {
    std::vector<std::string> names;
    for (const QuarantineEntry& entry : quarantine_load_index()) names.push_back(entry.file_name);
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(QuarantineRetention, OnlyEntriesPastTheRetentionGo) {
  const QuarantineEntry old = dated("ancien.exe", kNow - 30 * kDay - 1);
  dated("limite.exe", kNow - 30 * kDay);
  dated("recent.exe", kNow - kDay);
  dated("futur.exe", kNow + kDay);
  dated("sans-date.exe", 0);

  EXPECT_EQ(purge_expired_entries(30, kNow), 1u);
  EXPECT_EQ(names_left(),
            (std::vector<std::string>{"futur.exe", "limite.exe", "recent.exe", "sans-date.exe"}));
  EXPECT_FALSE(std::filesystem::exists(blob_of(old)));
  EXPECT_EQ(blob_names().size(), 4u);

  const std::vector<HistoryEvent> history = history_load();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].etype, "Actions");
  EXPECT_EQ(history[0].title, "Fichier supprimé de la quarantaine");
  EXPECT_EQ(history[0].detail,
            old.original_path + " (" + old.threat + ") : plus de 30 jours en quarantaine.");
}

TEST_F(QuarantineRetention, EachEntryIsOneActionAndASecondPassFindsNothing) {
  dated("a.exe", kNow - 3 * kDay);
  dated("b.exe", kNow - 2 * kDay);
  EXPECT_EQ(purge_expired_entries(1, kNow), 2u);
  EXPECT_TRUE(quarantine_load_index().empty());
  EXPECT_TRUE(blob_names().empty());
  EXPECT_EQ(history_load().size(), 2u);
  EXPECT_EQ(purge_expired_entries(1, kNow), 0u);
  EXPECT_EQ(history_load().size(), 2u);
}

// Counts the renames that give each file its new content.
class CountedWrites final : public platform::FileWriteSteps {
 public:
  std::expected<void, int> flush(int fd) override { return host_->flush(fd); }
  std::expected<void, int> flush_folder(int folder) override { return host_->flush_folder(folder); }
  std::expected<void, int> replace(int folder, const char* from, const char* to) override {
    {
      const std::lock_guard lock(mutex_);
      ++replaced_[to];
    }
    return host_->replace(folder, from, to);
  }
  std::expected<void, int> add(int folder, const char* from, const char* to) override {
    return host_->add(folder, from, to);
  }

  std::map<std::string, int> replaced() const {
    const std::lock_guard lock(mutex_);
    return replaced_;
  }

 private:
  const std::shared_ptr<platform::FileWriteSteps> host_ = platform::FileWriteSteps::host();
  mutable std::mutex mutex_;
  std::map<std::string, int> replaced_;
};

TEST_F(QuarantineRetention, ExpiredEntriesGoInOneChangeOfTheIndexAndOneOfTheHistory) {
  dated("a.exe", kNow - 5 * kDay);
  dated("b.exe", kNow - 4 * kDay);
  dated("c.exe", kNow - 3 * kDay);
  dated("d.exe", kNow);
  const auto counted = std::make_shared<CountedWrites>();
  {
    const platform::ScopedStandIn<platform::FileWriteSteps> writes(counted);
    EXPECT_EQ(purge_expired_entries(2, kNow), 3u);
  }
  EXPECT_EQ(counted->replaced(),
            (std::map<std::string, int>{{"history.json", 1}, {"index.json", 1}}));
  EXPECT_EQ(names_left(), std::vector<std::string>{"d.exe"});
  EXPECT_EQ(blob_names().size(), 1u);
  const std::vector<HistoryEvent> history = history_load();
  ASSERT_EQ(history.size(), 3u);
  // As three deletes in the index's order would have left them: the last first.
  EXPECT_TRUE(history[0].detail.starts_with((files() / "a.exe").string())) << history[0].detail;
  EXPECT_TRUE(history[2].detail.starts_with((files() / "c.exe").string())) << history[2].detail;
}

// A blob that will not move keeps its entry, and the log says why; the other
// expired entries go.
TEST_F(QuarantineRetention, AnEntryThatCannotGoIsKeptAndLoggedWithWhy) {
  dated("a.exe", kNow - 5 * kDay);
  dated("b.exe", kNow - 4 * kDay);
  std::size_t purged = 0;
  {
    const test::ScopedWriteFailure stuck(test::WriteStep::add, EIO, 0, 1);
    purged = purge_expired_entries(2, kNow);
  }
  EXPECT_EQ(purged, 1u);
  ASSERT_EQ(names_left().size(), 1u);
  EXPECT_EQ(blob_names().size(), 1u);
  EXPECT_EQ(history_load().size(), 1u);
  const std::string kept = names_left()[0];
  EXPECT_NE(test::read_file(startup_log_path())
                .find(fmt::format("quarantaine : {} (EICAR-Test) gardé malgré son ancienneté "
                                  "(Suppression impossible : {})",
                                  (files() / kept).string(), platform::os_error_text(EIO))),
            std::string::npos)
      << test::read_file(startup_log_path());
}

// An index that cannot be saved keeps every entry with its blob; the history
// tells of no deletion, and the log says why.
TEST_F(QuarantineRetention, AnIndexThatCannotBeSavedKeepsEveryEntryAndIsLogged) {
  dated("a.exe", kNow - 5 * kDay);
  dated("b.exe", kNow - 4 * kDay);
  {
    const test::ScopedWriteFailure full_disk(test::WriteStep::replace, ENOSPC);
    EXPECT_EQ(purge_expired_entries(2, kNow), 0u);
  }
  EXPECT_EQ(names_left(), (std::vector<std::string>{"a.exe", "b.exe"}));
  EXPECT_EQ(blob_names().size(), 2u);
  EXPECT_TRUE(history_load().empty());
  EXPECT_NE(test::read_file(startup_log_path())
                .find("quarantaine : purge des entrées anciennes impossible (Suppression "
                      "impossible : " +
                      platform::os_error_text(ENOSPC) + ")"),
            std::string::npos)
      << test::read_file(startup_log_path());
  EXPECT_EQ(purge_expired_entries(2, kNow), 2u);
}

TEST_F(QuarantineRetention, ClearingAnswersHowManyEntriesWent) {
  quarantined("a.exe", "a");
  quarantined("b.exe", "b");
  const auto cleared = quarantine_clear_all();
  ASSERT_TRUE(cleared) << cleared.error();
  EXPECT_EQ(*cleared, 2u);
  EXPECT_TRUE(blob_names().empty());
  EXPECT_EQ(quarantine_clear_all().value_or(99), 0u);
}

}  // namespace
}  // namespace talvo
