/*
 * Tests quarantine_add_found, which quarantines a file that a walk recorded as a root, a path
 * below it, and a device and inode number. scanned() records those values as they are now. The
 * parameterised cases then change the tree after the scan and expect the add to be refused with
 * nothing moved. Further cases cover a file deeper than PATH_MAX, a name that is not UTF-8 and
 * sits beside a clean file spelled like its shown text, and a root that is itself a link to the
 * file. Successful adds are restored, to show that the entry leads back to the same bytes and
 * place.
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "deep_tree.h"
#include "kit/case_name.h"
#include "platform/walk/found_file_access.h"
#include "quarantine/quarantine_index.h"
#include "quarantine/quarantine_store.h"
#include "quarantine_fixture.h"

namespace talvo {
namespace {

using Path = std::filesystem::path;
using test::read_file;

class FoundFileAdd : public test::QuarantineTest {
 protected:
  // What a walk of `root` records for the file at `below` now.
  platform::FoundFile scanned(const Path& root, const std::string& below) const {
    // found_file_now reads the device and inode of the file as it is at this moment.
    const auto now = platform::found_file_now(root.native() + "/" + below);
    EXPECT_TRUE(now) << now.error().text;
    // When the lookup fails, zero device and inode are used, so the test goes on and the add is
    // still exercised.
    return {root.native(), below, now ? now->device : 0, now ? now->inode : 0};
  }

  void expect_nothing_taken() const {
    EXPECT_TRUE(blob_names().empty());
    EXPECT_TRUE(quarantine_load_index().empty());
  }
};

TEST_F(FoundFileAdd, TakesTheFileThatWasScanned) {
  const Path file = user_file("scan/sub/threat.exe", "threat bytes");
  // An unusual mode is set, so the restore is seen to bring back the permissions as well as the
  // bytes.
  std::filesystem::permissions(file, std::filesystem::perms(0750));
  const QuarantineEntry entry =
      quarantine_add_found(scanned(files() / "scan", "sub/threat.exe"), "T", "Critique").value();
  EXPECT_EQ(entry.original_path, file.string());
  EXPECT_EQ(entry.file_name, "threat.exe");
  // 12 is the length of "threat bytes".
  EXPECT_EQ(entry.size_bytes, 12u);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(quarantine_load_index(), std::vector{entry});

  // The restore returns the path it wrote the file back to.
  EXPECT_EQ(quarantine_restore_entry(entry.id), file.string());
  EXPECT_EQ(read_file(file), "threat bytes");
  EXPECT_EQ(std::filesystem::status(file).permissions(), std::filesystem::perms(0750));
}

// Whatever happens between the scan and the quarantine, only the file that was
// read may go: anything else is refused and every file stays as it was.
struct ChangeCase {
  std::string name;
  void (*change)(const Path& scan, const Path& outside);
  // The "{}" is replaced with the found file's path before comparing, and both messages used below
  // contain it.
  std::string error;  // "{}" stands for the path of the found file
};

// Lets gtest show the case name instead of the raw bytes of the struct.
void PrintTo(const ChangeCase& c, std::ostream* out) {
  *out << c.name;
}

class ChangedAfterScan : public FoundFileAdd, public testing::WithParamInterface<ChangeCase> {};

TEST_P(ChangedAfterScan, IsRefusedAndNothingMoves) {
  const Path threat = user_file("scan/sub/threat.exe", "threat bytes");
  user_file("outside/threat.exe", "the user's own document");
  // The scan is recorded before the change, so found keeps the old device and inode.
  const platform::FoundFile found = scanned(files() / "scan", "sub/threat.exe");
  GetParam().change(files() / "scan", files() / "outside");
  // Taken after the change, so the later comparison checks only what the add itself did.
  const auto before = files_outside_vault();

  const auto added = quarantine_add_found(found, "T", "Critique");
  std::string expected = GetParam().error;
  expected.replace(expected.find("{}"), 2, threat.string());
  EXPECT_EQ(test::error_of(added), expected);
  // Nothing outside the vault was moved, created or removed.
  EXPECT_EQ(files_outside_vault(), before);
  EXPECT_EQ(read_file(files() / "outside" / "threat.exe"), "the user's own document");
  expect_nothing_taken();
}

const std::string kChanged = "{} a changé depuis l’analyse : laissé en place.";

INSTANTIATE_TEST_SUITE_P(
    FoundFileAdd, ChangedAfterScan,
    testing::Values(ChangeCase{"ParentSwappedForALinkToAnOutsideFolder",
                               [](const Path& scan, const Path& outside) {
                                 // The real folder is kept as sub.old, so the scanned file still
                                 // exists; only the path to it now leads to the outside folder,
                                 // where a file of the same name holds the user's own document.
                                 std::filesystem::rename(scan / "sub", scan / "sub.old");
                                 std::filesystem::create_directory_symlink(outside, scan / "sub");
                               },
                               kChanged},
                    ChangeCase{"ParentSwappedForALinkToItself",
                               [](const Path& scan, const Path&) {
                                 std::filesystem::rename(scan / "sub", scan / "sub.old");
                                 // The link leads back to the real folder, so the file reached is
                                 // the very one scanned, with the same inode; it is still refused,
                                 // because the path now runs through a link.
                                 std::filesystem::create_directory_symlink(scan / "sub.old",
                                                                           scan / "sub");
                               },
                               kChanged},
                    ChangeCase{"ParentReplacedByAnotherFolder",
                               [](const Path& scan, const Path&) {
                                 std::filesystem::rename(scan / "sub", scan / "sub.old");
                                 // A new folder with a file of the same name gives the same path
                                 // but a different file.
                                 std::filesystem::create_directory(scan / "sub");
                                 std::ofstream(scan / "sub" / "threat.exe") << "another file";
                               },
                               kChanged},
                    ChangeCase{"FileReplacedByAnotherAtTheSameName",
                               [](const Path& scan, const Path&) {
                                 // Written first, so that it cannot get the old file's inode.
                                 std::ofstream(scan / "sub" / "newer") << "a newer file";
                                 // The rename puts another file at the scanned name in one step,
                                 // so no moment passes without a file there.
                                 std::filesystem::rename(scan / "sub" / "newer",
                                                         scan / "sub" / "threat.exe");
                               },
                               kChanged},
                    ChangeCase{"FileSwappedForALinkToAnOutsideFile",
                               [](const Path& scan, const Path& outside) {
                                 std::filesystem::rename(scan / "sub" / "threat.exe",
                                                         scan / "sub" / "old");
                                 // The old file still exists under another name, and the scanned
                                 // name is now a link to the outside file.
                                 std::filesystem::create_symlink(outside / "threat.exe",
                                                                 scan / "sub" / "threat.exe");
                               },
                               kChanged},
                    ChangeCase{"FileGone",
                               [](const Path& scan, const Path&) {
                                 // A file that is gone gives the not-found message instead of the
                                 // changed one.
                                 std::filesystem::remove(scan / "sub" / "threat.exe");
                               },
                               "Fichier introuvable : {}"}),
    test::CaseName());

TEST_F(FoundFileAdd, AThreatDeeperThanPathMaxIsQuarantinedAndRestored) {
  // 512 bytes over 4096 makes the full path too long for any single path call, which the assert
  // below confirms.
  const test::DeepTree tree(files() / "deep", 4096 + 512);
  tree.write("threat.exe", "deep threat");
  const std::string below = tree.below_base() + "/threat.exe";
  ASSERT_GT(tree.path_of("threat.exe").size(), 4096u);

  const auto added = quarantine_add_found(scanned(files() / "deep", below), "T", "Critique");
  ASSERT_TRUE(added) << added.error();
  EXPECT_EQ(added->original_path, tree.path_of("threat.exe"));
  EXPECT_FALSE(tree.exists("threat.exe"));
  // Exactly one blob exists, and it is the one named by the entry.
  EXPECT_EQ(blob_names(), std::vector{added->stored});

  EXPECT_EQ(quarantine_restore_entry(added->id), tree.path_of("threat.exe"));
  EXPECT_EQ(tree.read("threat.exe"), "deep threat");
}

// The threat's name is not UTF-8; beside it a clean file's name is the very
// text that the threat's name is shown as.
TEST_F(FoundFileAdd, TheRealBytesOfANameAreTakenAndGivenBack) {
  const std::string threat_name = "caf\xe9.txt";
  // The threat's name holds a byte that is invalid in UTF-8; the clean file's name is the text
  // that byte is shown as, so the two paths look the same in text.
  const std::string clean_name = "caf\xef\xbf\xbd.txt";
  const Path threat = user_file("pair/" + threat_name, "infected");
  const Path clean = user_file("pair/" + clean_name, "clean and precious");

  const auto added = quarantine_add_found(scanned(files(), "pair/" + threat_name), "T", "Moyen");
  ASSERT_TRUE(added) << added.error();
  // original_path holds the shown text, which here equals the clean file's path, so only
  // original_path_bytes tells the two files apart.
  EXPECT_EQ(added->original_path, clean.string());  // the shown text of both names
  EXPECT_EQ(added->original_path_bytes, threat.string());
  EXPECT_FALSE(std::filesystem::exists(threat));
  EXPECT_EQ(read_file(clean), "clean and precious");

  // The returned path is the shown text, but the bytes go back under the threat's real name, and
  // the clean file keeps its content.
  EXPECT_EQ(quarantine_restore_entry(added->id), clean.string());
  EXPECT_EQ(read_file(threat), "infected");
  EXPECT_EQ(read_file(clean), "clean and precious");
}

TEST_F(FoundFileAdd, ARootThatIsALinkToTheFileTakesTheFileItLeadsTo) {
  const Path real = user_file("real/threat.exe", "threat bytes");
  std::filesystem::create_symlink(real, files() / "link.exe");
  // The link itself is the root, with nothing below it.
  const auto found = platform::found_file_now((files() / "link.exe").native());
  ASSERT_TRUE(found);

  const auto added = quarantine_add_found(*found, "T", "Critique");
  ASSERT_TRUE(added) << added.error();
  // The entry records the target's path, the target is taken, and the link is left as it was.
  EXPECT_EQ(added->original_path, real.string());
  EXPECT_FALSE(std::filesystem::exists(real));
  EXPECT_TRUE(std::filesystem::is_symlink(files() / "link.exe"));
}

}  // namespace
}  // namespace talvo
