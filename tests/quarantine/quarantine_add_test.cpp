/*
 * Tests quarantine_add from start to end. It checks the entry's fields, the encrypted blob and its
 * size, the owner-only modes, the newest-first listing, relative and non-UTF-8 paths, and eight
 * threads adding at once. It also covers inputs that name no file, paths under an exclusion, and
 * failures during the add. For each failure, the original, the blobs and the index must end in a
 * state where every entry has its blob, no blob is orphaned, and the original is intact whenever
 * no entry remains.
 */
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fstream>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "kit/failing_write_steps.h"
#include "kit/immutable_file.h"
#include "platform/base/hex_text.h"
#include "quarantine/epoch_time.h"
#include "quarantine/quarantine_index.h"
#include "quarantine/quarantine_list.h"
#include "quarantine/quarantine_store.h"
#include "quarantine_fixture.h"
#include "store/settings.h"

namespace talvo {
namespace {

using test::read_file;

class QuarantineAdd : public test::QuarantineTest {};

TEST_F(QuarantineAdd, RecordsTheFileAndTakesItAway) {
  const std::uint64_t before = now_epoch_secs();
  const auto file = user_file("docs/a.exe", "malicious bytes");
  const QuarantineEntry entry = quarantine_add(file, "EICAR-Test", "Critique").value();

  // The id is 16 lowercase hex characters, and the blob is named after it with ".qbin".
  EXPECT_EQ(entry.id.size(), 16u);
  EXPECT_TRUE(platform::is_hex_lower(entry.id)) << entry.id;
  EXPECT_EQ(entry.stored, entry.id + ".qbin");
  EXPECT_EQ(entry.file_name, "a.exe");
  EXPECT_EQ(entry.original_path, file.string());
  // The name is valid UTF-8, so no raw bytes are recorded beside the shown path.
  EXPECT_EQ(entry.original_path_bytes, "");
  EXPECT_EQ(entry.threat, "EICAR-Test");
  EXPECT_EQ(entry.level, "Critique");
  // 15 is the length of "malicious bytes".
  EXPECT_EQ(entry.size_bytes, 15u);
  EXPECT_GE(entry.date_epoch, before);
  EXPECT_LE(entry.date_epoch, now_epoch_secs());

  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(blob_names(), std::vector{entry.stored});
  // The blob adds 28 bytes to the content's 15, giving 43.
  EXPECT_EQ(std::filesystem::file_size(blob_of(entry)), 15u + 28u);
  // The plaintext does not appear in the blob.
  EXPECT_EQ(read_file(blob_of(entry)).find("malicious"), std::string::npos);
  EXPECT_EQ(quarantine_load_index(), std::vector{entry});
}

TEST_F(QuarantineAdd, BlobAndLockFileAreTheOwnersAlone) {
  const QuarantineEntry entry = quarantined("a.txt", "content");
  const auto owner_only = std::filesystem::perms(0600);
  EXPECT_EQ(std::filesystem::symlink_status(blob_of(entry)).permissions(), owner_only);
  // The lock file lives in the vault beside the blobs.
  EXPECT_EQ(std::filesystem::symlink_status(vault() / "index.lock").permissions(), owner_only);
  EXPECT_EQ(std::filesystem::symlink_status(key_file()).permissions(), owner_only);
}

TEST_F(QuarantineAdd, SameContentTwiceGivesTwoBlobsNewestFirst) {
  const QuarantineEntry first = quarantined("a.txt", "same");
  const QuarantineEntry second = quarantined("b.txt", "same");
  EXPECT_NE(first.id, second.id);
  EXPECT_NE(read_file(blob_of(first)), read_file(blob_of(second)));
  // The first 12 bytes differ, so each add uses its own nonce and equal content never gives equal
  // blobs.
  EXPECT_NE(read_file(blob_of(first)).substr(0, 12), read_file(blob_of(second)).substr(0, 12));
  const QuarantineList list = quarantine_list();
  EXPECT_EQ(list.entries, (std::vector{second, first}));
  EXPECT_EQ(list.count, 2u);
  // used_bytes sums the original sizes, 4 + 4 for two "same" files, not the larger blob sizes.
  EXPECT_EQ(list.used_bytes, 8u);
}

TEST_F(QuarantineAdd, ARelativePathIsRecordedFromTheCurrentFolder) {
  const auto file = user_file("rel/r.txt", "data");
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(files());
  const auto entry = quarantine_add("rel/r.txt", "T", "Faible");
  // The old folder is put back before any assert, so a failure cannot leave later tests in the
  // files folder.
  std::filesystem::current_path(previous);
  ASSERT_TRUE(entry) << entry.error();
  EXPECT_EQ(entry->original_path, file.string());
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(QuarantineAdd, ANameThatIsNotUtf8ShowsReplacementsAndKeepsItsBytes) {
  // 0xFF and 0xFE are invalid in UTF-8, and each is shown as one replacement character.
  const std::string name = "caf\xff\xfe.txt";
  const auto file = user_file(name, "content");
  const QuarantineEntry entry = quarantine_add(file, "T", "Moyen").value();
  EXPECT_EQ(entry.file_name, "caf\uFFFD\uFFFD.txt");
  EXPECT_EQ(entry.original_path, (files() / "caf\uFFFD\uFFFD.txt").string());
  EXPECT_EQ(entry.original_path_bytes, file.string());
  EXPECT_FALSE(std::filesystem::exists(file));

  const std::string index = read_file(index_file());
  // The raw path is stored in the index as lowercase hex, under original_path_bytes.
  EXPECT_NE(
      index.find(R"("original_path_bytes": ")" + platform::to_hex_lower(file.string()) + "\""),
      std::string::npos);
  EXPECT_EQ(quarantine_load_index(), std::vector{entry});

  // The restore returns the shown path but writes the file under its real bytes, so the shown path
  // itself never appears.
  EXPECT_EQ(quarantine_restore_entry(entry.id), entry.original_path);
  EXPECT_EQ(read_file(file), "content");
  EXPECT_FALSE(std::filesystem::exists(entry.original_path));
}

TEST_F(QuarantineAdd, EightThreadsLoseNoEntry) {
  constexpr int kThreads = 8;
  constexpr int kAddsEach = 20;
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kAddsEach; ++i) {
      // Each file gets distinct content, t * 100 + i, in its own folder per thread.
      user_file(fmt::format("t{}/{}", t, i), std::to_string(t * 100 + i));
    }
  }
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kAddsEach; ++i) {
        const auto file = files() / fmt::format("t{}", t) / std::to_string(i);
        if (!quarantine_add(file, "T", "Moyen")) ++failures;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  EXPECT_EQ(failures, 0);
  const std::vector<QuarantineEntry> index = quarantine_load_index();
  // 8 threads times 20 adds gives 160. An index update lost to a race would show here as fewer
  // entries than blobs.
  EXPECT_EQ(index.size(), 160u);
  EXPECT_EQ(blob_names().size(), 160u);
  std::set<std::string> ids;
  for (const QuarantineEntry& entry : index) ids.insert(entry.id);
  EXPECT_EQ(ids.size(), 160u);
}

// A path that names no file leaves the files, the index and the quarantine
// folder as they were.
struct MissingFileCase {
  std::string name;
  std::string relative;  // under the files folder
  void (*prepare)(const std::filesystem::path& file);
};

void PrintTo(const MissingFileCase& c, std::ostream* out) {
  *out << c.name;
}

class NoFileToAdd : public test::QuarantineTest,
                    public testing::WithParamInterface<MissingFileCase> {};

TEST_P(NoFileToAdd, TouchesNothing) {
  // Something is quarantined first, so an index file exists whose bytes can be compared
  // afterwards.
  const QuarantineEntry earlier = quarantined("earlier.txt", "earlier");
  const std::string index_before = read_file(index_file());
  const auto file = files() / GetParam().relative;
  GetParam().prepare(file);
  const auto outside_before = files_outside_vault();

  const auto added = quarantine_add(file, "T", "Moyen");
  ASSERT_FALSE(added);
  // A missing file, a folder, and a path running through a regular file all get the same not-found
  // message.
  EXPECT_EQ(added.error(), "Fichier introuvable : " + file.string());
  EXPECT_EQ(files_outside_vault(), outside_before);
  EXPECT_EQ(blob_names(), std::vector{earlier.stored});
  EXPECT_EQ(read_file(index_file()), index_before);
}

using Path = std::filesystem::path;

INSTANTIATE_TEST_SUITE_P(
    QuarantineAdd, NoFileToAdd,
    testing::Values(
        MissingFileCase{"MissingFile", "missing.txt", [](const Path&) {}},
        MissingFileCase{"Folder", "folder",
                        [](const Path& file) { std::filesystem::create_directories(file); }},
        MissingFileCase{"PathThroughAFile", "plain/inner",
                        [](const Path& file) { std::ofstream(file.parent_path()) << "x"; }}),
    test::CaseName());

TEST_F(QuarantineAdd, AFailedIndexSaveTakesTheBlobBack) {
  const auto file = user_file("a.txt", "content");
  {
    // Only the index replace step fails, with ENOSPC, and the message ends with os error 28.
    const test::ScopedWriteFailure full_disk(test::WriteStep::replace, ENOSPC);
    EXPECT_EQ(test::error_of(quarantine_add(file, "T", "Moyen")),
              "Écriture coffre : Plus de place sur le périphérique (os error 28)");
  }
  EXPECT_EQ(read_file(file), "content");
  // The blob written before the failed save is removed, and the original is still in place.
  EXPECT_TRUE(blob_names().empty());
  EXPECT_TRUE(quarantine_load_index().empty());
}

TEST_F(QuarantineAdd, AnUnwritableQuarantineFolderKeepsTheFile) {
  std::filesystem::create_directories(data());
  // A regular file stands where the vault folder must go, so it cannot be created (ENOTDIR, os
  // error 20).
  std::ofstream(vault()) << "a file where the folder belongs";
  const auto file = user_file("a.txt", "content");
  EXPECT_EQ(test::error_of(quarantine_add(file, "T", "Moyen")),
            "Écriture coffre : N’est pas un dossier (os error 20)");
  EXPECT_EQ(read_file(file), "content");
}

TEST_F(QuarantineAdd, AnOriginalThatCannotBeDeletedIsUndone) {
  // Files of /proc can be read but never deleted, not even by root.
  const QuarantineEntry earlier = quarantined("earlier.txt", "earlier");
  const std::string index_before = read_file(index_file());
  // The content can be read and sealed, so the failure comes when the original is deleted.
  const auto added = quarantine_add("/proc/self/status", "T", "Moyen");
  ASSERT_FALSE(added);
  EXPECT_TRUE(added.error().starts_with("Suppression de l'original impossible : "))
      << added.error();
  EXPECT_TRUE(added.error().ends_with(")")) << added.error();
  // The sealed blob and the index entry from this add are both gone again, and only the earlier
  // entry remains.
  EXPECT_EQ(blob_names(), std::vector{earlier.stored});
  EXPECT_EQ(read_file(index_file()), index_before);
}

// One or two steps of an add fail. Whatever is left, every index entry has its
// blob and can be restored, no blob is left without an entry, and when no
// entry was made the original is untouched.
struct AddFaultCase {
  std::string name;
  bool undeletable_original;
  // Counts index saves that succeed before ENOSPC. With 1, the save that records the entry passes
  // and the next save, the one that undoes it, fails.
  std::optional<int> index_saves_before_failure;  // none: every save succeeds
  std::string error_start;
};

void PrintTo(const AddFaultCase& c, std::ostream* out) {
  *out << c.name;
}

class AddFaults : public test::QuarantineTest, public testing::WithParamInterface<AddFaultCase> {
 protected:
  void expect_every_entry_has_its_blob() const {
    std::vector<std::string> named;
    for (const QuarantineEntry& entry : quarantine_load_index()) {
      EXPECT_TRUE(std::filesystem::exists(blob_of(entry))) << entry.stored;
      named.push_back(entry.stored);
    }
    // Sorted so that the comparison does not depend on the order of the index.
    std::ranges::sort(named);
    EXPECT_EQ(blob_names(), named);
  }
};

TEST_P(AddFaults, LeaveNoEntryWithoutItsBlob) {
  const AddFaultCase& c = GetParam();
  const QuarantineEntry earlier = quarantined("earlier.txt", "earlier");
  const auto file = user_file("a.txt", "content");
  std::optional<test::ImmutableFile> locked;
  if (c.undeletable_original) {
    locked.emplace(file);
    // The case cannot run where the file cannot be made immutable.
    if (!locked->applied()) GTEST_SKIP() << "no immutable attribute on this file system";
  }
  std::optional<test::ScopedWriteFailure> full_disk;
  if (c.index_saves_before_failure)
    full_disk.emplace(test::WriteStep::replace, ENOSPC, *c.index_saves_before_failure);

  const auto added = quarantine_add(file, "T", "Moyen");
  // The write failure and the immutable flag end before any check, so the restores below can write
  // and delete.
  full_disk.reset();
  locked.reset();
  ASSERT_FALSE(added);
  EXPECT_TRUE(added.error().starts_with(c.error_start)) << added.error();

  expect_every_entry_has_its_blob();
  const std::vector<QuarantineEntry> index = quarantine_load_index();
  const auto kept = std::ranges::find(index, file.string(), &QuarantineEntry::original_path);
  // No entry is left, so the original must be untouched.
  if (kept == index.end()) {
    EXPECT_EQ(read_file(file), "content");
  } else {
    // An entry was left, but the undeletable original is still there, so it is removed first and
    // the restore writes to a free path.
    std::filesystem::remove(file);
    EXPECT_TRUE(quarantine_restore_entry(kept->id));
    EXPECT_EQ(read_file(file), "content");
  }
  // The earlier entry must stay restorable whatever the failure did.
  EXPECT_TRUE(quarantine_restore_entry(earlier.id));
}

INSTANTIATE_TEST_SUITE_P(Table, AddFaults,
                         testing::Values(AddFaultCase{"IndexSaveFails", false, 0,
                                                      "Écriture coffre : Plus de place sur le périphérique"},
                                         AddFaultCase{"OriginalCannotBeDeleted", true, std::nullopt,
                                                      "Suppression de l'original impossible : "},
                                         AddFaultCase{"OriginalCannotBeDeletedAndTheUndoSaveFails",
                                                      true, 1,
                                                      "Suppression de l'original impossible : "}),
                         test::CaseName());

// Restores the default settings when the test ends.
class ScopedExclusions {
 public:
  // Saves default settings with only the exclusions changed; the destructor saves the plain
  // defaults again.
  explicit ScopedExclusions(std::vector<std::string> exclusions) {
    Settings settings = settings_default();
    settings.exclusions = std::move(exclusions);
    EXPECT_TRUE(settings_save(settings));
  }
  ScopedExclusions(const ScopedExclusions&) = delete;
  ScopedExclusions& operator=(const ScopedExclusions&) = delete;
  ~ScopedExclusions() { EXPECT_TRUE(settings_save(settings_default())); }
};

TEST_F(QuarantineAdd, AnExcludedPathIsRefusedBeforeItsExistenceIsTested) {
  const auto kept = user_file("kept/a.txt", "content");
  const ScopedExclusions exclusions({(files() / "kept").string()});
  EXPECT_EQ(test::error_of(quarantine_add(kept, "T", "Moyen")),
            kept.string() + " fait partie de vos exclusions : laissé en place.");
  const auto missing = files() / "kept" / "missing.txt";
  // The file does not exist, yet the exclusion message is given, not the not-found one.
  EXPECT_EQ(test::error_of(quarantine_add(missing, "T", "Moyen")),
            missing.string() + " fait partie de vos exclusions : laissé en place.");
  EXPECT_EQ(read_file(kept), "content");
  // A refused add never creates the index.
  EXPECT_FALSE(std::filesystem::exists(index_file()));
  // "keptx" shares a prefix with "kept" but is not inside it, so it is not excluded.
  EXPECT_TRUE(quarantine_add(user_file("keptx/b.txt", "other"), "T", "Moyen"));
}

}  // namespace
}  // namespace talvo
