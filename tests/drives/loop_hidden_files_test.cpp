// The restore of hidden files on real NTFS and FAT file systems.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <fstream>

#include "drives/drive_name.h"
#include "drives/hidden_files.h"
#include "loop_drives.h"
#include "store/history.h"

namespace talvo {
namespace {

using test::LoopDisk;
using test::run_shell;
using test::shell_quoted;

constexpr std::string_view kRestored =
    "Contenu restauré : les fichiers cachés/système ont été rendus visibles.";

// NTFS attribute words: read-only 0x1, hidden 0x2, system 0x4, folder 0x10,
// archive 0x20.
void set_ntfs_attributes(const std::string& path, unsigned word) {
  // The word is written as eight hex digits, so 0x26 becomes "0x00000026". The -h option acts on a
  // link itself rather than its target.
  const auto set = run_shell(
      fmt::format("setfattr -h -n system.ntfs_attrib_be -v 0x{:08x} {}", word, shell_quoted(path)));
  // A fatal assertion in this void helper returns only from the helper; the calling case goes on.
  ASSERT_TRUE(set) << set.error();
}

unsigned ntfs_attributes(const std::string& path) {
  const auto got =
      run_shell(fmt::format("getfattr -h --absolute-names -e hex -n "
                            "system.ntfs_attrib_be {}",
                            shell_quoted(path)));
  // A failed getfattr run, or output without "=0x", gives 0xdead, a value no case expects, so a
  // failed read shows up as a mismatch.
  const std::size_t value = got ? got->find("=0x") : std::string::npos;
  if (value == std::string::npos) return 0xdead;
  // Only the hex digits after "=0x" are parsed; stoul stops at the trailing newline.
  return static_cast<unsigned>(std::stoul(got->substr(value + 3), nullptr, 16));
}

void touch(const std::string& path) {
  // Missing parent folders are made first, so nested paths such as "/Dossier/Photo.jpg" can be
  // created.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << "contenu";
}

// The letters fatattr shows for an entry ("hs", "r"...), the archive bit left out.
std::string fat_attributes(const std::string& path) {
  const std::string line = run_shell("fatattr " + shell_quoted(path)).value_or("?");
  std::string letters;
  // Only the text before the last occurrence of the path is kept, with spaces and 'a' dropped; a
  // prefix "ahs " gives "hs".
  for (const char c : line.substr(0, line.rfind(path))) {
    if (c != ' ' && c != 'a') letters += c;
  }
  return letters;
}

class LoopHiddenFiles : public test::LoopDrives {};

TEST_F(LoopHiddenFiles, ClearsHiddenAndSystemOnEveryEntryOfAnNtfsKey) {
  // A non-removable drive holds the file that the key's link points to. It must not be touched.
  LoopDisk* outside = make("OUTSIDE", {.file_system = "ntfs", .removable = false});
  if (outside == nullptr) return;
  LoopDisk* key = make("KEY", {.file_system = "ntfs", .label = "NTFS"});
  if (key == nullptr) return;
  const std::string& root = key->mount_point();
  const std::string elsewhere = outside->mount_point() + "/secret.txt";
  touch(elsewhere);
  // Hidden, system and archive are set; the case expects the word still to be 0x26 afterwards.
  set_ntfs_attributes(elsewhere, 0x26);
  touch(root + "/autorun.inf");
  // 0x27 is read-only, hidden, system and archive; clearing hidden and system leaves 0x21.
  set_ntfs_attributes(root + "/autorun.inf", 0x27);
  touch(root + "/Dossier/Photo.jpg");
  set_ntfs_attributes(root + "/Dossier/Photo.jpg", 0x24);
  // 0x16 is folder, hidden and system; the folder itself must come back as 0x10.
  set_ntfs_attributes(root + "/Dossier", 0x16);
  touch(root + "/visible.txt");
  // The link is made last so that the walk meets it on the key while its target lies on the other
  // drive.
  std::filesystem::create_symlink(elsewhere, root + "/lien");

  const auto restored = usb_restore_job(drive_key(root));
  ASSERT_TRUE(restored) << restored.error();
  EXPECT_EQ(*restored, kRestored);
  EXPECT_EQ(ntfs_attributes(root + "/autorun.inf"), 0x21u);  // read-only and archive stay
  EXPECT_EQ(ntfs_attributes(root + "/Dossier/Photo.jpg"), 0x20u);
  EXPECT_EQ(ntfs_attributes(root + "/Dossier"), 0x10u);
  EXPECT_EQ(ntfs_attributes(root + "/visible.txt"), 0x20u);
  EXPECT_EQ(ntfs_attributes(elsewhere), 0x26u);  // the link was not followed
  EXPECT_EQ(history_load().at(0).detail,
            fmt::format("Attributs cachés/système retirés sur {}.", root));
}

TEST_F(LoopHiddenFiles, AReadOnlyKeyThatRefusesEveryChangeFails) {
  LoopDisk* key = make("KEY", {.file_system = "ntfs"});
  if (key == nullptr) return;
  touch(key->mount_point() + "/cache.txt");
  // 0x22 is hidden and archive; it must stay as it is, because the read-only mount refuses the
  // change.
  set_ntfs_attributes(key->mount_point() + "/cache.txt", 0x22);
  ASSERT_TRUE(key->remount("ro"));
  // The raw mount point is passed here, not its drive key; the job takes both forms.
  const auto restored = usb_restore_job(key->mount_point());
  ASSERT_FALSE(restored);
  EXPECT_TRUE(restored.error().starts_with("Restauration impossible : ")) << restored.error();
  EXPECT_EQ(ntfs_attributes(key->mount_point() + "/cache.txt"), 0x22u);
  EXPECT_TRUE(history_load().empty());
}

TEST_F(LoopHiddenFiles, ClearsHiddenAndSystemOnAFatKey) {
  LoopDisk* key = make("KEY", {.file_system = "vfat", .size_mb = 32});
  if (key == nullptr) return;
  const std::string& root = key->mount_point();
  touch(root + "/CACHE/VIRUS.TXT");
  touch(root + "/RO.TXT");
  // The folder and its file get hidden and system, and RO.TXT gets hidden and read-only. Only the
  // 'r' of RO.TXT should survive.
  ASSERT_TRUE(run_shell(fmt::format(
      "fatattr +hs {0}/CACHE {0}/CACHE/VIRUS.TXT && fatattr +hr {0}/RO.TXT", shell_quoted(root))));
  ASSERT_TRUE(usb_restore_job(root));
  EXPECT_EQ(fat_attributes(root + "/CACHE"), "");
  EXPECT_EQ(fat_attributes(root + "/CACHE/VIRUS.TXT"), "");
  EXPECT_EQ(fat_attributes(root + "/RO.TXT"), "r");
}

// A folder below the walk's depth is not reached: the restore says so.
TEST_F(LoopHiddenFiles, AKeyWithAFolderTooDeepToReachIsRestoredInPart) {
  LoopDisk* key = make("KEY", {.file_system = "ntfs"});
  if (key == nullptr) return;
  const std::string& root = key->mount_point();
  std::string too_deep = root;
  // The loop runs 129 times (levels 0 to 128), so the last "D" lies one folder past the 128-level
  // limit named in the expected message.
  for (std::size_t level = 0; level <= 128; ++level) too_deep += "/D";
  touch(too_deep + "/DEEP.TXT");
  touch(root + "/TOP.TXT");
  set_ntfs_attributes(root + "/TOP.TXT", 0x26);

  const auto restored = usb_restore_job(root);
  ASSERT_TRUE(restored) << restored.error();
  // A walk that skips a folder still succeeds, but the result names the unreached folder and
  // counts it.
  EXPECT_EQ(*restored,
            "Restauration partielle : les fichiers cachés/système ont été rendus visibles, sauf "
            "dans 1 dossier illisible — " +
                too_deep + " dépasse 128 dossiers de profondeur.");
  EXPECT_EQ(ntfs_attributes(root + "/TOP.TXT"), 0x20u);
  EXPECT_EQ(
      history_load().at(0).detail,
      fmt::format("Attributs cachés/système retirés sur {}, sauf dans 1 dossier illisible.", root));
}

TEST_F(LoopHiddenFiles, AFileSystemWithoutSuchAttributesHasNothingToRestore) {
  // The default shape gives ext4, as the expected message shows.
  LoopDisk* key = make("KEY");
  if (key == nullptr) return;
  EXPECT_EQ(usb_restore_job(key->mount_point()).error(),
            fmt::format("Rien à restaurer : le système de fichiers ext4 de {} n'a pas d'attributs "
                        "caché et système.",
                        key->mount_point()));
}

}  // namespace
}  // namespace talvo
