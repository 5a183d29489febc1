/*
 * Checks that the hidden-file restore job turns away mounts that are not plugged removable drives,
 * and that it reports nothing to restore when the file system has no hidden or system attributes.
 * No history entry is left in either case. SetUp clears the history so that each case's
 * empty-history check sees only its own run. The drive fixture plugs fake drives and adds
 * mountinfo lines.
 */
#include "drives/hidden_files.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "drive_fixture.h"
#include "drives/drive_name.h"
#include "store/history.h"

namespace talvo {
namespace {

class HiddenFiles : public testing::Test {
 protected:
  void SetUp() override { history_clear(); }
  test::DriveFixture drives_;
};

TEST_F(HiddenFiles, RefusesWhatIsNotAListedRemovableDrive) {
  test::DriveShape internal;
  internal.bus = test::DriveBus::sata;
  internal.removable = false;
  const std::string disk = drives_.plug("d", internal);
  const std::string bound = drives_.tree().mount_folder("bound");
  const std::string key = drives_.plug("e");
  drives_.add_mount_line(
      test::mountinfo_line(60, "8:33", "/sub", bound, "rw", "vfat", "/dev/sdc1"));
  // Each entry is refused: a non-removable SATA disk, the system root, a Windows-style path, the
  // subfolder mount, the internal disk's key, and a folder below a real key's mount point.
  for (const std::string& mount :
       {disk, std::string("/"), std::string("E:\\"), bound, drive_key(disk), key + "/sub"}) {
    // The message names each target through shown_drive, so the raw text is never echoed as given.
    EXPECT_EQ(usb_restore_job(mount).error(),
              fmt::format("Restauration refusée : {} n'est ni une clé USB ni une carte mémoire "
                          "branchée.",
                          shown_drive(mount)));
  }
  EXPECT_TRUE(history_load().empty());
}

TEST_F(HiddenFiles, AFileSystemWithoutSuchAttributesHasNothingToRestore) {
  test::DriveShape ext4;
  ext4.file_system = "ext4";
  const std::string key = drives_.plug("e", ext4);
  // The job is reached through the drive key, but the message names the mount path itself.
  EXPECT_EQ(usb_restore_job(drive_key(key)).error(),
            fmt::format("Rien à restaurer : le système de fichiers ext4 de {} n'a pas d'attributs "
                        "caché et système.",
                        key));
  EXPECT_TRUE(history_load().empty());
}

}  // namespace
}  // namespace talvo
