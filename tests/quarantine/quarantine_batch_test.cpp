// Found files quarantined as one batch: each one's outcome is its own. A blob
// that cannot be written costs only its file, an index that cannot be saved
// leaves every original in place, and a process killed at any step leaves
// every original where it was or recorded in the index.

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "kit/exclusions.h"
#include "kit/failing_write_steps.h"
#include "kit/immutable_file.h"
#include "platform/base/os_error.h"
#include "platform/walk/found_file_access.h"
#include "quarantine/quarantine_index.h"
#include "quarantine/quarantine_key.h"
#include "quarantine/quarantine_store.h"
#include "quarantine_fixture.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::WriteStep;

const std::vector<std::string> kNames = {"a.com", "b.com", "c.com"};

class QuarantineBatch : public test::QuarantineTest {
 protected:
  void SetUp() override {
    // The key is written once, before the steps the cases count.
    ASSERT_TRUE(quarantine_key_for_writing());
    for (const std::string& name : kNames) {
      const fs::path file = user_file("scan/" + name, "content of " + name);
      const auto now = platform::found_file_now(file.native());
      ASSERT_TRUE(now) << now.error().text;
      threats_.push_back(
          {{(files() / "scan").native(), name, now->device, now->inode}, "T-" + name, "Critique"});
    }
  }

  fs::path original(std::size_t i) const { return files() / "scan" / kNames[i]; }

  // The entries of the index that name the original of file `i`.
  std::size_t entries_of(std::size_t i) const {
    return static_cast<std::size_t>(std::ranges::count(
        quarantine_load_index(), original(i).string(), &QuarantineEntry::original_path));
  }

  // File `i` is in quarantine once, with its blob, and its original is gone;
  // or it is where it was, untouched, and the index does not name it.
  void expect_outcome(std::size_t i, bool taken) const {
    SCOPED_TRACE(kNames[i]);
    EXPECT_EQ(entries_of(i), taken ? 1u : 0u);
    EXPECT_EQ(fs::exists(original(i)), !taken);
    if (!taken) {
      EXPECT_EQ(read_file(original(i)), "content of " + kNames[i]);
    }
  }

  std::vector<FoundThreat> threats_;
};

TEST_F(QuarantineBatch, TakesEachFileOnceTheLastOneFirst) {
  const auto added = quarantine_add_all_found(threats_);
  ASSERT_EQ(added.size(), kNames.size());
  std::vector<QuarantineEntry> newest_first;
  for (const auto& entry : added) {
    ASSERT_TRUE(entry) << entry.error();
    newest_first.insert(newest_first.begin(), *entry);
  }
  EXPECT_EQ(quarantine_load_index(), newest_first);
  EXPECT_EQ(blob_names().size(), kNames.size());
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    expect_outcome(i, true);
    EXPECT_EQ(added[i]->threat, "T-" + kNames[i]);
    ASSERT_EQ(quarantine_restore_entry(added[i]->id), original(i).string());
    EXPECT_EQ(read_file(original(i)), "content of " + kNames[i]);
  }
}

TEST_F(QuarantineBatch, AFileThatChangedIsLeftAndTheOthersTaken) {
  // Another file under the same name, made while the first one still holds
  // its inode.
  fs::rename(user_file("scan/new", "content of " + kNames[1]), original(1));
  const auto added = quarantine_add_all_found(threats_);
  EXPECT_EQ(test::error_of(added[1]),
            original(1).string() + " a changé depuis l’analyse : laissé en place.");
  for (std::size_t i = 0; i < kNames.size(); ++i) expect_outcome(i, i != 1);
  EXPECT_EQ(blob_names().size(), 2u);
}

// A file excluded after it was found (during a scan, or while a real-time
// batch waits): it stays, the others go.
TEST_F(QuarantineBatch, AFileExcludedSinceItWasFoundIsLeftAndTheOthersTaken) {
  const test::ScopedExclusions exclusions({original(1).string()});
  const auto added = quarantine_add_all_found(threats_);
  ASSERT_EQ(added.size(), kNames.size());
  EXPECT_EQ(test::error_of(added[1]),
            original(1).string() + " fait partie de vos exclusions : laissé en place.");
  for (std::size_t i = 0; i < kNames.size(); ++i) expect_outcome(i, i != 1);
  EXPECT_EQ(blob_names().size(), 2u);
}

// A step that fails in the middle of a batch, and the files it costs.
struct BatchStop {
  std::string name;
  WriteStep step;
  int successes_first;
  int failures;
  std::string prefix;       // the answer of each file not taken
  std::vector<bool> taken;  // by file
};

void PrintTo(const BatchStop& c, std::ostream* out) {
  *out << c.name;
}

// Each blob is one flush and one `add`; the index save is one flush and
// one `replace`.
const auto kBatchStops = testing::Values(
    BatchStop{
        "SecondBlobFlushed", WriteStep::flush, 1, 1, "Écriture coffre : ", {true, false, true}},
    BatchStop{"SecondBlobNamed", WriteStep::add, 1, 1, "Écriture coffre : ", {true, false, true}},
    BatchStop{"LastBlobFlushed", WriteStep::flush, 2, 1, "Écriture coffre : ", {true, true, false}},
    BatchStop{"IndexFlushed", WriteStep::flush, 3, 1, "Écriture coffre : ", {false, false, false}},
    BatchStop{"IndexNamed", WriteStep::replace, 0, 1, "Écriture coffre : ", {false, false, false}});

class FailedBatch : public QuarantineBatch, public testing::WithParamInterface<BatchStop> {};

TEST_P(FailedBatch, CostsOnlyTheFilesOfTheFailedStep) {
  const BatchStop& stop = GetParam();
  std::vector<std::expected<QuarantineEntry, std::string>> added;
  {
    const test::ScopedWriteFailure full_disk(stop.step, ENOSPC, stop.successes_first,
                                             stop.failures);
    added = quarantine_add_all_found(threats_);
  }
  ASSERT_EQ(added.size(), kNames.size());
  std::size_t taken = 0;
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    expect_outcome(i, stop.taken[i]);
    if (stop.taken[i]) {
      ++taken;
      EXPECT_TRUE(added[i]) << added[i].error();
    } else {
      EXPECT_EQ(test::error_of(added[i]), stop.prefix + platform::os_error_text(ENOSPC));
    }
  }
  EXPECT_EQ(quarantine_load_index().size(), taken);
  EXPECT_EQ(blob_names().size(), taken) << "no blob without its entry";
}

INSTANTIATE_TEST_SUITE_P(EachStep, FailedBatch, kBatchStops, test::CaseName());

// Each write ends with the flush of its folder: a blob's costs its file; the
// index's leaves every original in place, since until that flush a crash may
// bring back the index without the batch. The batch is then taken out of the
// index again, and its blobs go with it.
const auto kFolderFlushStops = testing::Values(BatchStop{"SecondBlobsFolderFlushed",
                                                         WriteStep::flush_folder,
                                                         1,
                                                         1,
                                                         "Écriture coffre : ",
                                                         {true, false, true}},
                                               BatchStop{"IndexFolderFlushed",
                                                         WriteStep::flush_folder,
                                                         3,
                                                         1,
                                                         "Écriture coffre : ",
                                                         {false, false, false}});

INSTANTIATE_TEST_SUITE_P(FolderFlushes, FailedBatch, kFolderFlushStops, test::CaseName());

// No flush of the folder works: the index that would take the batch out again
// is no more certain than the one that named it, so the blobs stay beside the
// originals, as a crash between blob and index would leave them, until the
// next clear.
TEST_F(QuarantineBatch, AFolderThatIsNeverFlushedKeepsEveryOriginalAndEveryBlob) {
  std::vector<std::expected<QuarantineEntry, std::string>> added;
  {
    const test::ScopedWriteFailure failing(WriteStep::flush_folder, EIO, 3);
    added = quarantine_add_all_found(threats_);
  }
  ASSERT_EQ(added.size(), kNames.size());
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    EXPECT_EQ(test::error_of(added[i]), "Écriture coffre : " + platform::os_error_text(EIO));
    expect_outcome(i, false);
  }
  EXPECT_EQ(blob_names().size(), kNames.size());
  EXPECT_EQ(quarantine_clear_all(), 0u);
  EXPECT_EQ(blob_names(), std::vector<std::string>{});
}

TEST_F(QuarantineBatch, AnOriginalThatCannotGoKeepsNoEntry) {
  const test::ImmutableFile locked(original(1));
  if (!locked.applied()) GTEST_SKIP() << "no immutable attribute on this file system";
  const auto added = quarantine_add_all_found(threats_);
  EXPECT_EQ(test::error_of(added[1]),
            "Suppression de l'original impossible : " + platform::os_error_text(EPERM));
  for (std::size_t i = 0; i < kNames.size(); ++i) expect_outcome(i, i != 1);
  EXPECT_EQ(blob_names().size(), 2u);
}

// A process killed at a step: the originals stay until the index names them,
// and the blobs it wrote without an entry go with the next clear.
class KilledBatch : public QuarantineBatch, public testing::WithParamInterface<BatchStop> {};

TEST_P(KilledBatch, LeavesEveryOriginalOrItsEntry) {
  const BatchStop& stop = GetParam();
  EXPECT_EXIT(
      {
        const test::ScopedWriteKill kill(stop.step, stop.successes_first);
        (void)quarantine_add_all_found(threats_);
      },
      testing::ExitedWithCode(test::kKilledAtStep), "");
  for (std::size_t i = 0; i < kNames.size(); ++i) expect_outcome(i, false);
  EXPECT_EQ(quarantine_clear_all(), 0u);
  EXPECT_EQ(blob_names(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(EachStep, KilledBatch, kBatchStops, test::CaseName());

}  // namespace
}  // namespace talvo
