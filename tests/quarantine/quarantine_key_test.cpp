/*
 * Tests the key file in the data folder: its creation on the first add, its reuse, its format, and
 * what happens when it is lost or replaced by something that is not a key. The key is 32 printable
 * ASCII characters without blanks, kept with owner read and write permissions only, and its bytes
 * are used directly as the AES key. open_blob is called with a key built from those bytes to show
 * that relation.
 */
#include "quarantine/quarantine_key.h"

#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "quarantine/blob_cipher.h"
#include "quarantine/quarantine_index.h"
#include "quarantine/quarantine_store.h"
#include "quarantine_fixture.h"

namespace talvo {
namespace {

using std::filesystem::perms;
using test::read_file;
using Path = std::filesystem::path;

class QuarantineKeyTest : public test::QuarantineTest {};

TEST_F(QuarantineKeyTest, FirstAddCreatesAPrivateRandomKey) {
  EXPECT_FALSE(std::filesystem::exists(key_file()));
  quarantined("a.txt", "one");
  const std::string key = read_file(key_file());
  EXPECT_EQ(key.size(), 32u);
  // '!' to '~' is printable ASCII without the space, so the key text has no blank or control
  // character.
  EXPECT_TRUE(std::ranges::all_of(key, [](char c) { return c >= '!' && c <= '~'; })) << key;
  // symlink_status reads the permissions of the key path itself, which must be exactly 0600.
  EXPECT_EQ(std::filesystem::symlink_status(key_file()).permissions(),
            perms::owner_read | perms::owner_write);
}

TEST_F(QuarantineKeyTest, LaterAddsAndRestoresReuseTheKey) {
  const QuarantineEntry first = quarantined("a.txt", "one");
  const std::string key = read_file(key_file());
  const QuarantineEntry second = quarantined("b.txt", "two");
  EXPECT_EQ(read_file(key_file()), key);
  EXPECT_TRUE(quarantine_restore_entry(first.id));
  EXPECT_TRUE(quarantine_restore_entry(second.id));
  EXPECT_EQ(read_file(key_file()), key);
}

TEST_F(QuarantineKeyTest, TheKeyTextsBytesAreTheAesKey) {
  // Exactly 32 characters, all in the allowed range, the last one being '~', the top of that
  // range.
  const std::string text = "0123456789abcdefghijklmnopqrstu~";
  std::filesystem::create_directories(data());
  std::ofstream(key_file()) << text;
  const QuarantineEntry entry = quarantined("a.txt", "content");
  QuarantineKey key;
  // The text bytes are copied as they are; the blob opening with them shows no derivation step
  // lies between.
  std::ranges::copy(text, key.bytes.begin());
  EXPECT_EQ(open_blob(key, read_file(blob_of(entry))), "content");
  EXPECT_EQ(read_file(key_file()), text);
}

TEST_F(QuarantineKeyTest, EachInstallationDrawsItsOwnKey) {
  quarantined("a.txt", "one");
  const std::string first = read_file(key_file());
  quarantine_clear_all();
  // Clear leaves the key, so it is removed by hand to stand for a new installation.
  std::filesystem::remove(key_file());
  quarantined("b.txt", "two");
  EXPECT_NE(read_file(key_file()), first);
}

// The blobs of a lost key stay unreadable; the quarantine goes on with a new key.
TEST_F(QuarantineKeyTest, ALostKeyLeavesItsBlobsUnreadableAndNewQuarantinesWork) {
  const QuarantineEntry lost = quarantined("a.txt", "one");
  const std::string lost_blob = read_file(blob_of(lost));
  const std::string lost_key = read_file(key_file());
  std::filesystem::remove(key_file());
  // Without its key the blob fails to decrypt; the error is the decryption one, not a missing-key
  // one.
  EXPECT_EQ(test::error_of(quarantine_restore_entry(lost.id)), "Échec du déchiffrement");

  const QuarantineEntry later = quarantined("b.txt", "two");
  // "two" is 3 bytes, plus the same 28 bytes added to every blob, so the new key encrypts
  // normally.
  EXPECT_EQ(std::filesystem::file_size(blob_of(later)), 3u + 28u);
  EXPECT_NE(read_file(key_file()), lost_key);
  // Newest first; the unreadable entry keeps its place.
  EXPECT_EQ(quarantine_load_index(), (std::vector{later, lost}));

  // A failed restore writes no file at the original path and leaves the blob byte for byte.
  EXPECT_EQ(test::error_of(quarantine_restore_entry(lost.id)), "Échec du déchiffrement");
  EXPECT_FALSE(std::filesystem::exists(lost.original_path));
  EXPECT_EQ(read_file(blob_of(lost)), lost_blob);
  EXPECT_EQ(quarantine_restore_entry(later.id), later.original_path);
  EXPECT_EQ(read_file(later.original_path), "two");
  EXPECT_EQ(quarantine_load_index(), std::vector{lost});

  // Clear drops the blob that cannot be read along with the index.
  quarantine_clear_all();
  EXPECT_TRUE(blob_names().empty());
}

// Whatever stands where the key belongs but is no key is kept, never replaced.
struct BadKeyCase {
  std::string name;
  // Plants a non-key at key_file; elsewhere is 32 'k' bytes, which would pass as key text, so in
  // the link case only the link makes it bad.
  void (*put)(const Path& key_file, const Path& elsewhere);
};

void PrintTo(const BadKeyCase& c, std::ostream* out) {
  *out << c.name;
}

class BadKeyFile : public test::QuarantineTest, public testing::WithParamInterface<BadKeyCase> {};

TEST_P(BadKeyFile, RefusesToEncrypt) {
  const auto elsewhere = user_file("elsewhere.txt", std::string(32, 'k'));
  std::filesystem::create_directories(data());
  GetParam().put(key_file(), elsewhere);
  // The type is compared after the add, so the key path must be neither replaced nor removed.
  const auto before = std::filesystem::symlink_status(key_file()).type();
  const auto file = user_file("a.txt", "one");

  // The add fails before any blob is written and leaves the user file where it was.
  EXPECT_EQ(test::error_of(quarantine_add(file, "T", "Moyen")), "Échec du chiffrement");
  EXPECT_EQ(read_file(file), "one");
  EXPECT_EQ(std::filesystem::symlink_status(key_file()).type(), before);
  EXPECT_EQ(read_file(elsewhere), std::string(32, 'k'));
  EXPECT_TRUE(blob_names().empty());
}

INSTANTIATE_TEST_SUITE_P(QuarantineKey, BadKeyFile,
                         testing::Values(BadKeyCase{"LinkToAFile",
                                                    [](const Path& key, const Path& elsewhere) {
                                                      std::filesystem::create_symlink(elsewhere,
                                                                                      key);
                                                    }},
                                         BadKeyCase{"TooShort",
                                                    [](const Path& key, const Path&) {
                                                      std::ofstream(key) << std::string(31, 'k');
                                                    }},
                                         BadKeyCase{"HasABlank",
                                                    [](const Path& key, const Path&) {
                                                      // 32 bytes in all, but the space falls outside '!'
                                                      // to '~'.
                                                      std::ofstream(key)
                                                          << std::string(31, 'k') << ' ';
                                                    }},
                                         BadKeyCase{"Folder",
                                                    [](const Path& key, const Path&) {
                                                      std::filesystem::create_directory(key);
                                                    }}),
                         test::CaseName());

}  // namespace
}  // namespace talvo
