/*
 * Checks which mounted volumes usb_drive_info and list_usb_drives report as removable drives, and
 * with which protection flags, sizes and names. Most tests build a fresh test::DriveFixture, plug
 * named volumes of a chosen DriveShape into it, then read them back through usb_drive_info,
 * list_usb_drives, find_listed_drive or is_volume_read_only. Drive keys from drive_key travel
 * beside mount paths, so two mounts whose paths print the same stay apart. The last test uses no
 * fixture and reads this machine's own volumes.
 */
#include "drives/usb_drives.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "drive_fixture.h"
#include "drives/drive_name.h"
#include "platform/drives/volumes.h"

namespace talvo {
namespace {

using test::DriveBus;
using test::DriveShape;

// One row of the table: the shape the drive is plugged with, whether a record is expected, and the
// two flags expected when there is one; unlisted rows leave the flags at false.
struct ListingCase {
  std::string_view what;
  DriveShape shape;
  bool listed;
  bool write_protected = false;
  bool protect_pending = false;
};

// Only bus and removable change; every other field keeps DriveShape's defaults, so rows built here
// differ only on those two.
DriveShape shape(DriveBus bus, bool removable) {
  DriveShape drive;
  drive.bus = bus;
  drive.removable = removable;
  return drive;
}

// Bus and removable keep their defaults, which the table expects to be listed; only the three
// read-only layers are chosen.
DriveShape locked(bool medium, bool partition, bool volume) {
  DriveShape drive;
  drive.medium_read_only = medium;
  drive.partition_read_only = partition;
  drive.mounted_read_only = volume;
  return drive;
}

TEST(UsbDriveInfo, ListsRemovableDisksAndCardBusesButNoDiscDrive) {
  // Any read-only layer makes the drive write-protected; protect_pending is false only where
  // medium and volume are both read-only.
  const ListingCase cases[] = {
      {"USB key", shape(DriveBus::usb, true), true},
      {"USB hard disk, not removable", shape(DriveBus::usb, false), true},
      {"SD card", shape(DriveBus::sd, false), true},
      {"MMC card", shape(DriveBus::mmc, false), true},
      {"removable disk on another bus", shape(DriveBus::sata, true), true},
      {"internal disk", shape(DriveBus::sata, false), false},
      {"disc drive", shape(DriveBus::optical, true), false},
      {"medium switch set", locked(true, false, false), true, true, true},
      {"medium and volume read-only", locked(true, false, true), true, true, false},
      {"partition set, volume still writable", locked(false, true, false), true, true, true},
      {"volume alone read-only", locked(false, false, true), true, true, true},
  };
  for (const ListingCase& c : cases) {
    // A fresh fixture per row, so each row's "d" is the only drive plugged.
    test::DriveFixture drives;
    const std::string mount = drives.plug("d", c.shape);
    const std::optional<UsbDrive> drive = usb_drive_info(mount);
    // Rows that are not listed stop here and skip the flag checks.
    ASSERT_EQ(drive.has_value(), c.listed) << c.what;
    if (!drive) continue;
    EXPECT_EQ(drive->write_protected, c.write_protected) << c.what;
    EXPECT_EQ(drive->protect_pending, c.protect_pending) << c.what;
  }
}

TEST(UsbDriveInfo, GivesItsRecordWithSizesInDecimalGigabytes) {
  test::DriveFixture drives;
  const std::string mount = drives.plug("d");
  // The expected capacity is bytes over 1e9: a 16,000,000,000-byte volume gives 16.0, not the 14.9
  // of binary gigabytes.
  const std::filesystem::space_info space = std::filesystem::space(mount);
  std::optional<UsbDrive> drive = usb_drive_info(mount);
  ASSERT_TRUE(drive);
  // The folder's file system is in use: its free space may move meanwhile.
  EXPECT_GT(drive->free_gb, 0.0);
  // Free space is checked above, then zeroed so that the whole-record comparison ignores it.
  drive->free_gb = 0;
  EXPECT_EQ(*drive, (UsbDrive{mount, "PHOTOS", static_cast<double>(space.capacity) / 1e9, 0, false,
                              false, drive_key(mount)}));

  DriveShape blank;
  blank.label = "   ";
  // Plugging "d" again replaces the volume at the same mount; a label of blanks falls back to the
  // default name.
  drives.plug("d", blank);
  EXPECT_EQ(usb_drive_info(mount)->name, "Périphérique USB");
  DriveShape spaced;
  spaced.label = " CLÉ ";
  drives.plug("d", spaced);
  // A label with text keeps its spaces: blanks only decide whether the label counts as empty.
  EXPECT_EQ(usb_drive_info(mount)->name, " CLÉ ");
}

// "c" is plugged before "b" yet "b" comes first, so the order is not that of the plug calls; the
// fixed SATA disk is left out.
TEST(ListUsbDrives, LeavesOutTheSystemDiskAndKeepsMountOrder) {
  test::DriveFixture drives;
  const std::string second = drives.plug("c");
  const std::string first = drives.plug("b");
  drives.plug("d", shape(DriveBus::sata, false));
  const auto listed = list_usb_drives();
  ASSERT_TRUE(listed) << listed.error();
  std::vector<std::string> mounts;
  for (const UsbDrive& drive : *listed) mounts.push_back(drive.mount);
  EXPECT_EQ(mounts, (std::vector{first, second}));
  EXPECT_EQ(system_drive(), "/");
}

// Started from a USB key: "/" and its boot partition are on the key.
TEST(ListUsbDrives, NeverListsAVolumeOfTheSystemsDisk) {
  test::DriveFixture drives;
  const std::string key = drives.plug("key");
  // Mounts /dev/sdb1 at "/", which puts the key's disk under the system root, so neither the
  // listing nor the single lookup keeps the key.
  drives.add_mount_line(test::mountinfo_line(9, "8:17", "/", "/", "rw", "ext4", "/dev/sdb1"));
  EXPECT_EQ(list_usb_drives().value(), std::vector<UsbDrive>{});
  EXPECT_FALSE(usb_drive_info(key));
}

TEST(ListUsbDrives, AnUnreadableMountTableIsAFailure) {
  test::DriveFixture drives;
  drives.plug("d");
  // Without the mount table the listing fails, and its error nests the table's own error under its
  // prefix.
  drives.tree().remove_mountinfo();
  const auto listed = list_usb_drives();
  ASSERT_FALSE(listed);
  EXPECT_TRUE(listed.error().starts_with(
      "Liste des périphériques amovibles impossible : Table des montages illisible : "))
      << listed.error();
}

// A mount point that is not UTF-8 and its twin whose text holds U+FFFD.
TEST(ListUsbDrives, TwinsOfTheSameTextStayTwoDrivesByTheirKeys) {
  test::DriveFixture drives;
  const std::string odd = drives.plug("caf\xe9");
  const std::string twin = drives.plug("caf\xef\xbf\xbd");
  const auto listed = list_usb_drives();
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 2u);
  // Both mount paths read back as the same text; only the keys keep them apart, and each key finds
  // its exact bytes again.
  EXPECT_EQ((*listed)[0].mount, (*listed)[1].mount);
  EXPECT_NE((*listed)[0].key, (*listed)[1].key);
  for (const UsbDrive& drive : *listed) {
    const std::optional<ListedDrive> found = find_listed_drive(drive.key);
    ASSERT_TRUE(found);
    EXPECT_EQ(drive_key(found->mount_point), drive.key);
  }
  EXPECT_EQ(find_listed_drive(drive_key(odd))->mount_point, odd);
  EXPECT_EQ(find_listed_drive(drive_key(twin))->mount_point, twin);
}

TEST(IsVolumeReadOnly, ReadsTheVolumeAnyWayItIsNamed) {
  test::DriveFixture drives;
  const std::string mount = drives.plug("d", locked(false, false, true));
  // A path with surrounding blanks and a trailing slash, or the drive key, all name the volume; a
  // folder inside it does not.
  EXPECT_TRUE(is_volume_read_only(mount));
  EXPECT_TRUE(is_volume_read_only(" " + mount + "/ "));
  EXPECT_TRUE(is_volume_read_only(drive_key(mount)));
  EXPECT_FALSE(is_volume_read_only(mount + "/Photos"));
  EXPECT_FALSE(is_volume_read_only(""));
}

// Depends on the host having no removable drive plugged in while the tests run.
TEST(ListUsbDrives, TheRealVolumesOfThisMachineHoldNoRemovableDrive) {
  const auto listed = list_usb_drives();
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_EQ(*listed, std::vector<UsbDrive>{});
}

}  // namespace
}  // namespace talvo
