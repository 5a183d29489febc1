/*
 * Tests that a restore never overwrites or follows what the user has put in its way, and that the
 * file comes back with the mode it had. Most tests quarantine a file through the shared fixture,
 * then change the file system around its original path (a file or link in its place, a folder
 * swapped for a link, the vault given to another owner). They then check the restore's exact error
 * text, that the index and blob are unchanged and that nothing outside the vault moved. Afterwards
 * they clear the obstacle and show the same entry still restores.
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "platform/run/process_runner.h"
#include "quarantine/quarantine_index.h"
#include "quarantine/quarantine_list.h"
#include "quarantine/quarantine_store.h"
#include "quarantine_fixture.h"
#include "store/data_folder.h"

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
  // Builds the obstacle at the original path; the second path is a user file that link cases may
  // point at.
  void (*put)(const Path& target, const Path& elsewhere);
};

// Googletest prints a parameter with this overload, so a failing case shows its name.
void PrintTo(const TakenPlaceCase& c, std::ostream* out) {
  *out << c.name;
}

class TakenPlace : public RestoreSafety, public testing::WithParamInterface<TakenPlaceCase> {};

TEST_P(TakenPlace, IsKeptAndTheEntryStays) {
  const QuarantineEntry entry = quarantined("docs/a.txt", "original");
  const std::string blob = read_file(blob_of(entry));
  const Path elsewhere = user_file("elsewhere.txt", "elsewhere");
  GetParam().put(entry.original_path, elsewhere);
  // Both snapshots are taken after the obstacle exists, so they show the restore left it exactly
  // as the user made it.
  const auto before = files_outside_vault();
  // symlink_status looks at a link itself, so the dangling link compares as a link rather than as
  // a missing file.
  const auto type_before = std::filesystem::symlink_status(entry.original_path).type();

  EXPECT_EQ(test::error_of(quarantine_restore_entry(entry.id)),
            "Restauration impossible : " + entry.original_path +
                " existe déjà (le fichier présent est conservé).");
  EXPECT_EQ(files_outside_vault(), before);
  EXPECT_EQ(std::filesystem::symlink_status(entry.original_path).type(), type_before);
  EXPECT_EQ(read_file(blob_of(entry)), blob);
  // The entry is still listed unchanged, so the user can retry it later.
  EXPECT_EQ(quarantine_load_index(), std::vector{entry});
  // Nothing of the attempt is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(files() / "docs"), {}), 1);
}

// An empty file and a dangling link are included so that presence alone, not content or a
// reachable target, blocks the restore.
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
                                     // The ".gone" suffix names a path nothing creates, so the
                                     // link dangles.
                                     std::filesystem::create_symlink(elsewhere.string() + ".gone",
                                                                     target);
                                   }},
                    TakenPlaceCase{"AFolder",
                                   [](const Path& target, const Path&) {
                                     std::filesystem::create_directory(target);
                                   }}),
    test::CaseName());

// Shows a refused restore leaves the entry usable: once the user's file is renamed aside, the same
// id restores "original" and the renamed file keeps "newer".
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
  // The mode is compared as plain bits, so perms(0755) must be stored as 493.
  EXPECT_EQ(entry.original_mode, static_cast<std::uint32_t>(GetParam()));
  ASSERT_TRUE(quarantine_restore_entry(entry.id));
  // symlink_status reads the restored file's own mode.
  EXPECT_EQ(std::filesystem::symlink_status(file).permissions(), GetParam());
  EXPECT_EQ(read_file(file), "content");
}

// The read-only modes 0444 and 0400 check that the content is still written even though the mode
// forbids writing to the file.
INSTANTIATE_TEST_SUITE_P(RestoreSafety, RestoredMode,
                         testing::Values(perms(0755), perms(0600), perms(0444), perms(0640),
                                         perms(0400)),
                         test::ModeName());

TEST_F(RestoreSafety, TheModeIsKeptInTheIndexOnly) {
  const Path file = user_file("tool", "content");
  std::filesystem::permissions(file, perms(0755));
  const QuarantineEntry entry = quarantine_add(file, "T", "Moyen").value();
  // 493 is 0755 in decimal, the form the index stores it in.
  EXPECT_NE(read_file(index_file()).find("\"original_mode\": 493"), std::string::npos);
  // The entry's JSON form is expected to keep eight members, so the mode shows only in the index
  // file.
  EXPECT_EQ(quarantine_entry_to_json(entry).size(), 8u);
}

// Entries written before modes were kept come back as a new file would be made.
TEST_F(RestoreSafety, AnEntryWithoutModeGivesTheUsualMode) {
  const Path file = user_file("old", "content");
  // 0700 differs from the usual mode, so a restore that still used it would fail the check below.
  std::filesystem::permissions(file, perms(0700));
  QuarantineEntry entry = quarantine_add(file, "T", "Moyen").value();
  // Dropping the mode and saving the index gives an entry that has no mode recorded.
  entry.original_mode.reset();
  quarantine_save_index({entry});
  ASSERT_TRUE(quarantine_restore_entry(entry.id));
  // A stream creates files with 0666 less the umask.
  const Path probe = user_file("probe", "");
  // The probe gets 0666 less the umask, and the mask then drops group and other write. With umask
  // 002 the probe is 0664, so the restored file must be 0644.
  EXPECT_EQ(std::filesystem::symlink_status(file).permissions(),
            std::filesystem::symlink_status(probe).permissions() & perms(0644));
}

// A folder of the target's path swapped for a link would send the restored
// file wherever the link leads: the restore is refused and the entry stays.
struct SwappedFolderCase {
  std::string name;
  std::string original;  // below the files folder
  std::string swapped;   // the folder of that path that becomes a link
};

void PrintTo(const SwappedFolderCase& c, std::ostream* out) {
  *out << c.name;
}

class SwappedFolder : public RestoreSafety, public testing::WithParamInterface<SwappedFolderCase> {
 protected:
  // Lies outside the files folder and is where the swapped link leads.
  test::TempFolder outside;
};

TEST_P(SwappedFolder, RefusesTheRestoreAndKeepsTheEntry) {
  const QuarantineEntry entry = quarantined(GetParam().original, "original");
  const Path swapped = files() / GetParam().swapped;
  // The real folder is moved aside, not deleted, so it can be put back for the second half.
  std::filesystem::rename(swapped, files() / "moved-away");
  // target/docs exists, so in the "up" case the path resolves fully through the link and the
  // refusal cannot come from a missing parent folder.
  std::filesystem::create_directories(outside / "target" / "docs");
  std::filesystem::create_directory_symlink(outside / "target", swapped);
  const std::string blob = read_file(blob_of(entry));

  EXPECT_EQ(test::error_of(quarantine_restore_entry(entry.id)),
            "Restauration impossible : le chemin de " + entry.original_path +
                " passe par un lien symbolique (le fichier reste en quarantaine).");
  // Only the docs folder made above may exist under target, so any written file would raise the
  // count.
  EXPECT_EQ(std::distance(std::filesystem::recursive_directory_iterator(outside / "target"), {}), 1)
      << "nothing was written where the link leads";
  EXPECT_EQ(quarantine_load_index(), std::vector{entry});
  EXPECT_EQ(read_file(blob_of(entry)), blob);

  // With the real folder back in place, the same entry restores.
  std::filesystem::remove(swapped);
  std::filesystem::rename(files() / "moved-away", swapped);
  EXPECT_EQ(quarantine_restore_entry(entry.id), entry.original_path);
  EXPECT_EQ(read_file(entry.original_path), "original");
}

// One link is the target's direct parent and one is two levels up, so the whole path is checked,
// not only its last folder.
INSTANTIATE_TEST_SUITE_P(
    RestoreSafety, SwappedFolder,
    testing::Values(SwappedFolderCase{"TheTargetsFolder", "docs/a.txt", "docs"},
                    SwappedFolderCase{"AFolderFurtherUp", "up/docs/a.txt", "up"}),
    test::CaseName());

// A quarantine folder of another user is not used: the page learns why, and
// nothing goes in or out of it.
TEST_F(RestoreSafety, AnotherUsersQuarantineFolderIsRefusedWithItsReason) {
  const QuarantineEntry entry = quarantined("a.txt", "original");
  // Giving the vault to uid and gid 1234 makes check_data_folders refuse it.
  const auto owned = platform::run_process("chown", {"1234:1234", vault().string()});
  ASSERT_TRUE(owned && owned->exit_code == 0);
  const DataFolderCheck check = check_data_folders();
  ASSERT_EQ(check.refusals.size(), 1u);
  const std::string refusal = check.refusals[0];
  const Path file = user_file("b.txt", "second");
  const auto before = files_outside_vault();

  // The list, the restore and the add all carry the same refusal text, with their own prefixes.
  EXPECT_EQ(test::error_of(quarantine_list_or_refusal()), refusal);
  EXPECT_EQ(test::error_of(quarantine_restore_entry(entry.id)),
            "Restauration impossible : " + refusal);
  EXPECT_EQ(test::error_of(quarantine_add(file, "Test", "Faible")), "Écriture coffre : " + refusal);
  EXPECT_EQ(files_outside_vault(), before);
  // The vault still holds only the first entry's blob, so the refused add stored nothing.
  EXPECT_EQ(blob_names(), std::vector<std::string>{entry.stored});

  // With ownership back at 0:0 the refusal is gone, and the same entry restores.
  const auto back = platform::run_process("chown", {"0:0", vault().string()});
  ASSERT_TRUE(back && back->exit_code == 0);
  EXPECT_TRUE(check_data_folders().refusals.empty());
  EXPECT_EQ(quarantine_restore_entry(entry.id), entry.original_path);
}

}  // namespace
}  // namespace talvo
