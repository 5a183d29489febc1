#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "quarantine/quarantine_index.h"
#include "quarantine/quarantine_store.h"
#include "quarantine_fixture.h"

namespace talvo {
namespace {

using Path = std::filesystem::path;
using std::filesystem::perms;
using test::read_file;

class RestoreSafety : public test::QuarantineTest {};

// Whatever took the original's place meanwhile is the user's: it stays, and so
// do the entry and its blob.
struct TakenPlaceCase {
  std::string name;
  void (*put)(const Path& target, const Path& elsewhere);
};

void PrintTo(const TakenPlaceCase& c, std::ostream* out) {
  *out << c.name;
}

class TakenPlace : public RestoreSafety, public testing::WithParamInterface<TakenPlaceCase> {};

TEST_P(TakenPlace, IsKeptAndTheEntryStays) {
  const QuarantineEntry entry = quarantined("docs/a.txt", "original");
  const std::string blob = read_file(blob_of(entry));
  const Path elsewhere = user_file("elsewhere.txt", "elsewhere");
  GetParam().put(entry.original_path, elsewhere);
  const auto before = files_outside_vault();
  const auto type_before = std::filesystem::symlink_status(entry.original_path).type();

  EXPECT_EQ(test::error_of(quarantine_restore_entry(entry.id)),
            "Restauration impossible : " + entry.original_path +
                " existe déjà (le fichier présent est conservé).");
  EXPECT_EQ(files_outside_vault(), before);
  EXPECT_EQ(std::filesystem::symlink_status(entry.original_path).type(), type_before);
  EXPECT_EQ(read_file(blob_of(entry)), blob);
  EXPECT_EQ(quarantine_load_index(), std::vector{entry});
  // Nothing of the attempt is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(files() / "docs"), {}), 1);
}

INSTANTIATE_TEST_SUITE_P(
    RestoreSafety, TakenPlace,
    testing::Values(TakenPlaceCase{"ANewerFile",
                                   [](const Path& target, const Path&) {
                                     std::ofstream(target) << "a newer file that is longer";
                                   }},
                    TakenPlaceCase{"AnEmptyFile",
                                   [](const Path& target, const Path&) { std::ofstream{target}; }},
                    TakenPlaceCase{"ALinkToAnotherFile",
                                   [](const Path& target, const Path& elsewhere) {
                                     std::filesystem::create_symlink(elsewhere, target);
                                   }},
                    TakenPlaceCase{"ADanglingLink",
                                   [](const Path& target, const Path& elsewhere) {
                                     std::filesystem::create_symlink(elsewhere.string() + ".gone",
                                                                     target);
                                   }},
                    TakenPlaceCase{"AFolder",
                                   [](const Path& target, const Path&) {
                                     std::filesystem::create_directory(target);
                                   }}),
    test::CaseName());

TEST_F(RestoreSafety, TheSameEntryRestoresOnceThePlaceIsFree) {
  const QuarantineEntry entry = quarantined("a.txt", "original");
  user_file("a.txt", "newer");
  EXPECT_FALSE(quarantine_restore_entry(entry.id));
  std::filesystem::rename(entry.original_path, files() / "a-newer.txt");
  EXPECT_EQ(quarantine_restore_entry(entry.id), entry.original_path);
  EXPECT_EQ(read_file(entry.original_path), "original");
  EXPECT_EQ(read_file(files() / "a-newer.txt"), "newer");
}

class RestoredMode : public RestoreSafety, public testing::WithParamInterface<perms> {};

TEST_P(RestoredMode, IsTheModeTheFileHad) {
  const Path file = user_file("tool", "content");
  std::filesystem::permissions(file, GetParam());
  const QuarantineEntry entry = quarantine_add(file, "T", "Moyen").value();
  EXPECT_EQ(entry.original_mode, static_cast<std::uint32_t>(GetParam()));
  ASSERT_TRUE(quarantine_restore_entry(entry.id));
  EXPECT_EQ(std::filesystem::symlink_status(file).permissions(), GetParam());
  EXPECT_EQ(read_file(file), "content");
}

INSTANTIATE_TEST_SUITE_P(RestoreSafety, RestoredMode,
                         testing::Values(perms(0755), perms(0600), perms(0444), perms(0640),
                                         perms(0400)),
                         test::ModeName());

TEST_F(RestoreSafety, TheModeIsKeptInTheIndexOnly) {
  const Path file = user_file("tool", "content");
  std::filesystem::permissions(file, perms(0755));
  const QuarantineEntry entry = quarantine_add(file, "T", "Moyen").value();
  EXPECT_NE(read_file(index_file()).find("\"original_mode\": 493"), std::string::npos);
  EXPECT_EQ(quarantine_entry_to_json(entry).size(), 8u);
}

// Entries written before modes were kept come back as a new file would be made.
TEST_F(RestoreSafety, AnEntryWithoutModeGivesTheUsualMode) {
  const Path file = user_file("old", "content");
  std::filesystem::permissions(file, perms(0700));
  QuarantineEntry entry = quarantine_add(file, "T", "Moyen").value();
  entry.original_mode.reset();
  quarantine_save_index({entry});
  ASSERT_TRUE(quarantine_restore_entry(entry.id));
  // A stream creates files with 0666 less the umask.
  const Path probe = user_file("probe", "");
  EXPECT_EQ(std::filesystem::symlink_status(file).permissions(),
            std::filesystem::symlink_status(probe).permissions() & perms(0644));
}

}  // namespace
}  // namespace talvo
