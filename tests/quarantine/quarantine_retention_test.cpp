// Entries older than the retention leave through the quarantine's own delete,
// blob then index, each logged as one action; the others stay untouched.

#include "quarantine/quarantine_retention.h"

#include <algorithm>

#include <gtest/gtest.h>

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
