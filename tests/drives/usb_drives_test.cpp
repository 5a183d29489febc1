#include "drives/usb_drives.h"

#include <gtest/gtest.h>

#include "drive_fixture.h"
#include "kit/environment.h"

namespace talvo {
namespace {

struct ListingCase {
  std::string_view what;
  std::string_view attributes;
  bool listed;
  bool write_protected = false;
  bool protect_pending = false;
};

TEST(UsbDriveInfo, ListsRemovableDrivesAndCardBusesOnly) {
  const ListingCase cases[] = {
      {"removable key, any bus", "removable=1\nopens=1\nbus=other\ntotal=1\n", true},
      {"fixed disk on USB", "opens=1\nbus=usb\ntotal=1\n", true},
      {"fixed SD card", "opens=1\nbus=sd\ntotal=1\n", true},
      {"fixed MMC card", "opens=1\nbus=mmc\ntotal=1\n", true},
      {"internal disk", "opens=1\nbus=other\ntotal=1\n", false},
      {"fixed disk that cannot be asked", "bus=usb\ntotal=1\n", false},
      {"card reader without a card", "removable=1\nopens=1\nbus=usb\n", false},
      {"removable key that cannot be asked",
       "removable=1\nmedium_ro=1\npartition_ro=1\nvolume_ro=1\ntotal=1\n", true, true, true},
      {"medium switch set", "removable=1\nopens=1\nmedium_ro=1\ntotal=1\n", true, true, true},
      {"medium and volume read-only", "removable=1\nopens=1\nmedium_ro=1\nvolume_ro=1\ntotal=1\n",
       true, true, false},
      {"partition set, volume still writable", "removable=1\nopens=1\npartition_ro=1\ntotal=1\n",
       true, true, true},
      {"volume alone read-only", "removable=1\nopens=1\nvolume_ro=1\ntotal=1\n", true, true, true},
  };
  for (const ListingCase& c : cases) {
    test::DriveFixture drives;
    const std::string mount = drives.plug("d", c.attributes);
    const std::optional<UsbDrive> drive = usb_drive_info(mount);
    ASSERT_EQ(drive.has_value(), c.listed) << c.what;
    if (!drive) continue;
    EXPECT_EQ(drive->write_protected, c.write_protected) << c.what;
    EXPECT_EQ(drive->protect_pending, c.protect_pending) << c.what;
  }
}

TEST(UsbDriveInfo, GivesSizesInDecimalGigabytesAndTheLabelAsRead) {
  test::DriveFixture drives;
  const std::string mount = drives.plug("d", test::kUsbKey);
  const std::optional<UsbDrive> drive = usb_drive_info(mount);
  ASSERT_TRUE(drive);
  EXPECT_EQ(*drive, (UsbDrive{mount, "PHOTOS", 16.008609792, 8.0, false, false}));

  drives.plug("d", "removable=1\nlabel=   \ntotal=1\n");
  EXPECT_EQ(usb_drive_info(mount)->name, "Périphérique USB");
  drives.plug("d", "removable=1\nlabel= CLÉ \ntotal=1\n");
  EXPECT_EQ(usb_drive_info(mount)->name, " CLÉ ");
}

TEST(ListUsbDrives, LeavesOutTheSystemDriveAndKeepsMountOrder) {
  test::DriveFixture drives;
  const std::string system = drives.plug("a", "removable=1\nopens=1\nsystem=1\ntotal=1\n");
  const std::string second = drives.plug("c", test::kUsbKey);
  const std::string first = drives.plug("b", test::kUsbKey);
  drives.plug("d", "opens=1\nbus=other\ntotal=1\n");
  std::vector<std::string> mounts;
  for (const UsbDrive& drive : list_usb_drives()) mounts.push_back(drive.mount);
  EXPECT_EQ(mounts, (std::vector{first, second}));
  EXPECT_EQ(system_drive(), system);
}

TEST(IsVolumeReadOnly, ReadsTheVolumeAnyWayItIsWritten) {
  test::DriveFixture drives;
  const std::string mount = drives.plug("d", "removable=1\nvolume_ro=1\ntotal=1\n");
  EXPECT_TRUE(is_volume_read_only(mount));
  EXPECT_TRUE(is_volume_read_only(" " + mount + "/ "));
  EXPECT_FALSE(is_volume_read_only(mount + "/Photos"));
  EXPECT_FALSE(is_volume_read_only(""));
}

TEST(ListUsbDrives, TheRealVolumesOfThisMachineHoldNoRemovableDrive) {
  const test::ScopedEnvironment real{"TALVO_VOLUME_FIXTURE", std::nullopt};
  EXPECT_EQ(list_usb_drives(), std::vector<UsbDrive>{});
}

}  // namespace
}  // namespace talvo
