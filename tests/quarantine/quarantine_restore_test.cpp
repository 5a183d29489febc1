/*
 * Tests restore, delete and clear against the files they leave on disk. Each case quarantines
 * through the fixture, may damage the blob, the folder or the file system, then checks the error
 * text, the restored file, the blobs in the vault and the index. A failed restore or delete must
 * write no partial file and keep the entry with its blob, while a success removes both together.
 */
#include <cctype>
#include <cerrno>
#include <fstream>
#include <optional>

#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "kit/failing_write_steps.h"
#include "kit/immutable_file.h"
#include "quarantine/quarantine_index.h"
#include "quarantine/quarantine_store.h"
#include "quarantine_fixture.h"

namespace talvo {
namespace {

using test::read_file;

class QuarantineRestore : public test::QuarantineTest {
 protected:
  void overwrite_blob(const QuarantineEntry& entry, std::string_view bytes) const {
    // Replaces the whole blob with the given bytes.
    std::ofstream(blob_of(entry), std::ios::binary | std::ios::trunc) << bytes;
  }
};

struct RoundTripCase {
  std::string name;
  std::size_t size;
};

void PrintTo(const RoundTripCase& c, std::ostream* out) {
  *out << c.name;
}

class RoundTrip : public QuarantineRestore, public testing::WithParamInterface<RoundTripCase> {};

std::string content_of_size(std::size_t size) {
  std::string content(size, '\0');
  // A fixed pattern over all byte values: index 0 gives 13, index 1 gives (7919 + 13) % 256 = 252.
  for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>((i * 7919 + 13) % 256);
  return content;
}

TEST_P(RoundTrip, GivesBackTheSameBytes) {
  const std::string content = content_of_size(GetParam().size);
  const auto file = user_file("folder/file.bin", content);
  const QuarantineEntry entry = quarantine_add(file, "T", "Critique").value();
  EXPECT_EQ(entry.size_bytes, content.size());
  // Every blob is 28 bytes longer than its content, so even the empty file gives a 28-byte blob.
  EXPECT_EQ(std::filesystem::file_size(blob_of(entry)), content.size() + 28);
  EXPECT_FALSE(std::filesystem::exists(file));

  EXPECT_EQ(quarantine_restore_entry(entry.id), file.string());
  // Hashes are compared so that a mismatch on two megabytes prints short text.
  EXPECT_EQ(test::sha256_hex(read_file(file)), test::sha256_hex(content));
  EXPECT_TRUE(blob_names().empty());
  EXPECT_TRUE(quarantine_load_index().empty());
  // Nothing but the restored file is left in its folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);
}

INSTANTIATE_TEST_SUITE_P(QuarantineRestore, RoundTrip,
                         testing::Values(RoundTripCase{"Empty", 0}, RoundTripCase{"OneByte", 1},
                                         RoundTripCase{"Odd", 4099},
                                         RoundTripCase{"TwoMegabytes", 2 << 20}),
                         test::CaseName());

// A blob that does not verify gives nothing back and keeps entry and blob.
struct BadBlobCase {
  std::string name;
  std::string (*damage)(std::string blob);
  std::string error;
};

void PrintTo(const BadBlobCase& c, std::ostream* out) {
  *out << c.name;
}

class BadBlob : public QuarantineRestore, public testing::WithParamInterface<BadBlobCase> {};

std::string flipped(std::string blob, std::size_t at) {
  // Flips the top bit of one byte.
  blob[at] = static_cast<char>(blob[at] ^ 0x80);
  return blob;
}

TEST_P(BadBlob, WritesNothing) {
  const QuarantineEntry entry = quarantined("docs/a.txt", "some content of the file");
  const std::string damaged = GetParam().damage(read_file(blob_of(entry)));
  overwrite_blob(entry, damaged);

  EXPECT_EQ(test::error_of(quarantine_restore_entry(entry.id)), GetParam().error);
  EXPECT_FALSE(std::filesystem::exists(entry.original_path));
  // The docs folder stays but holds nothing, so no temporary file was left behind either.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(files() / "docs"), {}), 0);
  EXPECT_EQ(read_file(blob_of(entry)), damaged);
  EXPECT_EQ(quarantine_load_index(), std::vector{entry});
}

INSTANTIATE_TEST_SUITE_P(
    QuarantineRestore, BadBlob,
    testing::Values(
        BadBlobCase{"Empty", [](std::string) { return std::string(); }, "Blob corrompu"},
        BadBlobCase{"ElevenBytes", [](std::string b) { return b.substr(0, 11); }, "Blob corrompu"},
        BadBlobCase{"TwelveBytes", [](std::string b) { return b.substr(0, 12); },
                    "Échec du déchiffrement"},
        BadBlobCase{"TwentySevenBytes", [](std::string b) { return b.substr(0, 27); },
                    "Échec du déchiffrement"},
        BadBlobCase{"Truncated", [](std::string b) { return b.substr(0, b.size() - 1); },
                    "Échec du déchiffrement"},
        BadBlobCase{"NonceChanged", [](std::string b) { return flipped(b, 0); },
                    "Échec du déchiffrement"},
        BadBlobCase{"CiphertextChanged", [](std::string b) { return flipped(b, 20); },
                    "Échec du déchiffrement"},
        BadBlobCase{"TagChanged", [](std::string b) { return flipped(b, b.size() - 1); },
                    "Échec du déchiffrement"}),
    test::CaseName());

TEST_F(QuarantineRestore, AFolderThatIsGoneKeepsEntryAndBlob) {
  const QuarantineEntry entry = quarantined("gone/a.txt", "content");
  const std::string blob = read_file(blob_of(entry));
  // The restore does not create missing folders; it fails with ENOENT.
  std::filesystem::remove_all(files() / "gone");
  EXPECT_EQ(test::error_of(quarantine_restore_entry(entry.id)),
            "Restauration impossible : Fichier ou dossier introuvable (os error 2)");
  EXPECT_FALSE(std::filesystem::exists(files() / "gone"));
  EXPECT_EQ(read_file(blob_of(entry)), blob);
  EXPECT_EQ(quarantine_load_index(), std::vector{entry});
}

TEST_F(QuarantineRestore, AMissingBlobFailsRestoreButNotDelete) {
  const QuarantineEntry entry = quarantined("a.txt", "content");
  std::filesystem::remove(blob_of(entry));
  EXPECT_EQ(test::error_of(quarantine_restore_entry(entry.id)),
            "Lecture coffre : Fichier ou dossier introuvable (os error 2)");
  EXPECT_EQ(quarantine_load_index(), std::vector{entry});
  // A delete goes through even when the blob is already gone.
  EXPECT_TRUE(quarantine_delete_entry(entry.id));
  EXPECT_TRUE(quarantine_load_index().empty());
}

TEST_F(QuarantineRestore, UnknownIdsAreNotFound) {
  const QuarantineEntry entry = quarantined("a.txt", "content");
  std::string upper = entry.id;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // A fixed id, a 15-character prefix and the uppercase form; any that happens to equal the real
  // id is skipped.
  for (const std::string& id : {std::string("0123456789abcdef"), entry.id.substr(0, 15), upper}) {
    if (id == entry.id) continue;
    EXPECT_EQ(test::error_of(quarantine_restore_entry(id)), "Entrée introuvable") << id;
    EXPECT_EQ(test::error_of(quarantine_delete_entry(id)), "Entrée introuvable") << id;
  }
  EXPECT_EQ(quarantine_load_index(), std::vector{entry});
  EXPECT_EQ(blob_names(), std::vector{entry.stored});
}

TEST_F(QuarantineRestore, DeleteDropsEntryAndBlobOnly) {
  const QuarantineEntry kept = quarantined("kept.txt", "kept");
  const QuarantineEntry dropped = quarantined("dropped.txt", "dropped");
  ASSERT_TRUE(quarantine_delete_entry(dropped.id));
  EXPECT_EQ(quarantine_load_index(), std::vector{kept});
  EXPECT_EQ(blob_names(), std::vector{kept.stored});
  // Delete removes the blob without restoring the file.
  EXPECT_FALSE(std::filesystem::exists(dropped.original_path));
}

// How a delete is stopped between taking the blob away and saving the index.
enum class DeleteStop { blob_kept_in_place, index_not_saved };

void PrintTo(DeleteStop stop, std::ostream* out) {
  *out << (stop == DeleteStop::blob_kept_in_place ? "blob kept in place" : "index not saved");
}

class StoppedDelete : public QuarantineRestore, public testing::WithParamInterface<DeleteStop> {};

// Either way the entry keeps its blob, no blob is left that the index does not
// name, and the delete says that it failed.
TEST_P(StoppedDelete, KeepsTheEntryWithItsBlob) {
  const QuarantineEntry entry = quarantined("a.txt", "content");
  std::optional<test::ImmutableFile> pinned;
  std::optional<test::ScopedWriteFailure> full_disk;
  // The immutable attribute stops the blob from being removed; the write failure makes the step
  // that replaces the index fail with ENOSPC.
  if (GetParam() == DeleteStop::blob_kept_in_place) {
    pinned.emplace(blob_of(entry));
    if (!pinned->applied()) GTEST_SKIP() << "this file system has no immutable attribute";
  } else {
    full_disk.emplace(test::WriteStep::replace, ENOSPC);
  }
  EXPECT_FALSE(quarantine_delete_entry(entry.id));
  // Both are undone before the checks, so the restore below works as usual.
  pinned.reset();
  full_disk.reset();
  EXPECT_EQ(quarantine_load_index(), std::vector{entry});
  EXPECT_EQ(blob_names(), std::vector{entry.stored});
  // Three items: no temporary file or copy of the blob may be left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(vault()), {}), 3)
      << "index, its lock and the blob only";
  EXPECT_EQ(quarantine_restore_entry(entry.id), entry.original_path);
  EXPECT_EQ(read_file(entry.original_path), "content");
}

INSTANTIATE_TEST_SUITE_P(QuarantineRestore, StoppedDelete,
                         testing::Values(DeleteStop::blob_kept_in_place,
                                         DeleteStop::index_not_saved),
                         [](const testing::TestParamInfo<DeleteStop>& stop) {
                           return stop.param == DeleteStop::blob_kept_in_place ? "BlobKeptInPlace"
                                                                               : "IndexNotSaved";
                         });

TEST_F(QuarantineRestore, ClearDropsEveryEntryAndEveryBlobNamedByNone) {
  const QuarantineEntry first = quarantined("a.txt", "a");
  const QuarantineEntry second = quarantined("b.txt", "b");
  // A missing blob must not stop the clear.
  std::filesystem::remove(blob_of(first));
  // A valid blob name that no entry names is removed; notes.qbin is no blob name and notes.txt is
  // no blob, so both stay.
  std::ofstream(vault() / "0000000000000000.qbin") << "named by no entry";
  std::ofstream(vault() / "notes.qbin") << "no blob name";
  std::ofstream(vault() / "notes.txt") << "no blob either";
  quarantine_clear_all();
  EXPECT_EQ(read_file(index_file()), "[]");
  EXPECT_EQ(blob_names(), std::vector<std::string>{"notes.qbin"});
  EXPECT_EQ(read_file(vault() / "notes.txt"), "no blob either");
  // Clear deletes blobs, it never restores their files.
  EXPECT_FALSE(std::filesystem::exists(second.original_path));
}

// What an unreadable index names cannot be known: it is kept aside with every blob.
TEST_F(QuarantineRestore, ClearKeepsTheBlobsOfAnUnreadableIndex) {
  const QuarantineEntry entry = quarantined("a.txt", "a");
  // Appended bytes make the index undecodable, so clear must set it aside and keep every blob.
  std::ofstream(index_file(), std::ios::app) << "garbage";
  const std::string unreadable = read_file(index_file());
  quarantine_clear_all();
  EXPECT_EQ(read_file(index_file()), "[]");
  EXPECT_EQ(blob_names(), std::vector{entry.stored});
  std::vector<std::string> aside;
  for (const auto& item : std::filesystem::directory_iterator(vault())) {
    if (item.path().filename().string().starts_with("index.json.unreadable-")) {
      aside.push_back(read_file(item.path()));
    }
  }
  EXPECT_EQ(aside, std::vector{unreadable});
}

}  // namespace
}  // namespace talvo
