// Clear, restore and delete stopped at each of their file steps: a step that
// fails is answered and leaves every entry with its blob; a process killed
// at a step leaves files that the next change settles the same way.

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "kit/failing_write_steps.h"
#include "platform/base/os_error.h"
#include "quarantine/quarantine_index.h"
#include "quarantine/quarantine_store.h"
#include "quarantine_fixture.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::WriteStep;

class QuarantineSteps : public test::QuarantineTest {
 protected:
  void SetUp() override {
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
      entries_.insert(entries_.begin(), quarantined(name, std::string("content of ") + name));
    }
  }

  // Every entry of the three with its blob, and nothing set aside.
  void expect_all_kept() const {
    EXPECT_EQ(quarantine_load_index(), entries_);
    std::vector<std::string> stored;
    for (const QuarantineEntry& entry : entries_) stored.push_back(entry.stored);
    std::ranges::sort(stored);
    EXPECT_EQ(blob_names(), stored);
    EXPECT_EQ(set_aside_names(), std::vector<std::string>{});
  }

  std::vector<std::string> set_aside_names() const {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(vault())) {
      const std::string name = item.path().filename().string();
      if (name.ends_with(".deleted")) names.push_back(name);
    }
    return names;
  }

  // Restores each entry and checks its bytes.
  void expect_each_restores() const {
    for (const QuarantineEntry& entry : entries_) {
      ASSERT_EQ(quarantine_restore_entry(entry.id), entry.original_path);
      EXPECT_EQ(read_file(entry.original_path), "content of " + entry.file_name);
    }
  }

  std::vector<QuarantineEntry> entries_;  // newest first, as the index holds them
};

// The step a clear is stopped at: a blob set aside (each is one `add`), or
// the save of the empty index (its `replace`).
struct ClearStop {
  std::string name;
  WriteStep step;
  int successes_first;
};

void PrintTo(const ClearStop& c, std::ostream* out) {
  *out << c.name;
}

const auto kClearStops = testing::Values(ClearStop{"FirstBlobSetAside", WriteStep::add, 0},
                                         ClearStop{"SecondBlobSetAside", WriteStep::add, 1},
                                         ClearStop{"ThirdBlobSetAside", WriteStep::add, 2},
                                         ClearStop{"EmptyIndexSaved", WriteStep::replace, 0});

class FailedClear : public QuarantineSteps, public testing::WithParamInterface<ClearStop> {};

TEST_P(FailedClear, IsAnsweredAndKeepsEveryEntryWithItsBlob) {
  {
    const test::ScopedWriteFailure full_disk(GetParam().step, ENOSPC, GetParam().successes_first,
                                             1);
    EXPECT_EQ(test::error_of(quarantine_clear_all()),
              "Vidage impossible : " + platform::os_error_text(ENOSPC));
  }
  expect_all_kept();
  expect_each_restores();
}

INSTANTIATE_TEST_SUITE_P(EachStep, FailedClear, kClearStops, test::CaseName());

class KilledClear : public QuarantineSteps, public testing::WithParamInterface<ClearStop> {};

TEST_P(KilledClear, LeavesWhatTheNextChangeGivesBack) {
  EXPECT_EXIT(
      {
        const test::ScopedWriteKill kill(GetParam().step, GetParam().successes_first);
        (void)quarantine_clear_all();
      },
      testing::ExitedWithCode(test::kKilledAtStep), "");
  EXPECT_EQ(quarantine_load_index(), entries_) << "the index was not saved";
  expect_each_restores();
  EXPECT_EQ(set_aside_names(), std::vector<std::string>{});
  EXPECT_EQ(blob_names(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(EachStep, KilledClear, kClearStops, test::CaseName());

TEST_F(QuarantineSteps, AClearLeavesNothingSetAside) {
  ASSERT_EQ(quarantine_clear_all(), 3u);
  EXPECT_EQ(read_file(index_file()), "[]");
  EXPECT_EQ(blob_names(), std::vector<std::string>{});
  EXPECT_EQ(set_aside_names(), std::vector<std::string>{});
}

TEST_F(QuarantineSteps, ARestoreWhoseIndexCannotBeSavedKeepsEntryAndBlob) {
  const QuarantineEntry& entry = entries_.front();
  {
    const test::ScopedWriteFailure full_disk(WriteStep::replace, ENOSPC, 0, 1);
    EXPECT_EQ(test::error_of(quarantine_restore_entry(entry.id)),
              "Restauration impossible : " + platform::os_error_text(ENOSPC));
  }
  EXPECT_EQ(read_file(entry.original_path), "content of " + entry.file_name)
      << "the file stays restored";
  expect_all_kept();
}

TEST_F(QuarantineSteps, ARestoreWhoseBlobCannotStepAsideKeepsEntryAndBlob) {
  const QuarantineEntry& entry = entries_.front();
  {
    // The restored file takes its name first; the blob's step aside is next.
    const test::ScopedWriteFailure refused(WriteStep::add, EACCES, 1, 1);
    EXPECT_EQ(test::error_of(quarantine_restore_entry(entry.id)),
              "Restauration impossible : " + platform::os_error_text(EACCES));
  }
  expect_all_kept();
}

// Killed at the index's rename, once the blob stepped aside: after a restart
// the entry is listed, and its restore finds its blob.
TEST_F(QuarantineSteps, ADeleteKilledOnceTheBlobSteppedAsideThenARestoreSucceeds) {
  const QuarantineEntry& entry = entries_.front();
  EXPECT_EXIT(
      {
        const test::ScopedWriteKill kill(WriteStep::replace, 0);
        (void)quarantine_delete_entry(entry.id);
      },
      testing::ExitedWithCode(test::kKilledAtStep), "");
  ASSERT_EQ(set_aside_names(), std::vector<std::string>{"." + entry.stored + ".deleted"});
  EXPECT_EQ(quarantine_load_index(), entries_);

  EXPECT_EQ(quarantine_restore_entry(entry.id), entry.original_path);
  EXPECT_EQ(read_file(entry.original_path), "content of " + entry.file_name);
  EXPECT_EQ(set_aside_names(), std::vector<std::string>{});
}

// What a change finds set aside: put back when its entry is named, removed
// when none is, left alone beside an index that cannot be read.
TEST_F(QuarantineSteps, TheNextChangeSettlesWhatIsSetAside) {
  const QuarantineEntry& named = entries_.front();
  fs::rename(blob_of(named), vault() / ("." + named.stored + ".deleted"));
  std::ofstream(vault() / ".0123456789abcdef.qbin.deleted") << "named by no entry";
  std::ofstream(vault() / ".notes.deleted") << "no blob's name";

  ASSERT_TRUE(quarantine_delete_entry(entries_.back().id));

  EXPECT_EQ(read_file(blob_of(named)).size(), named.size_bytes + 28);
  EXPECT_EQ(set_aside_names(), std::vector<std::string>{".notes.deleted"});
  // The one that no entry names is gone, not back under a blob's name.
  std::vector<std::string> kept = {entries_[0].stored, entries_[1].stored};
  std::ranges::sort(kept);
  EXPECT_EQ(blob_names(), kept);
}

TEST_F(QuarantineSteps, NothingSetAsideIsTouchedBesideAnUnreadableIndex) {
  const QuarantineEntry& named = entries_.front();
  const fs::path aside = vault() / ("." + named.stored + ".deleted");
  fs::rename(blob_of(named), aside);
  std::ofstream(index_file(), std::ios::app) << "garbage";
  ASSERT_TRUE(quarantine_clear_all());
  EXPECT_TRUE(fs::exists(aside));
}

}  // namespace
}  // namespace talvo
