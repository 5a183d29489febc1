// The listing and the drive scan over real disks on loop devices.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>

#include "drives/drive_name.h"
#include "drives/drive_scan.h"
#include "drives/drive_watcher.h"
#include "drives/usb_drives.h"
#include "kit/recording_sink.h"
#include "kit/sample_text.h"
#include "loop_drives.h"
#include "platform/base/unicode.h"
#include "platform/drives/mount_table.h"
#include "platform/drives/volumes.h"
#include "quarantine/quarantine_store.h"

namespace talvo {
namespace {

using test::LoopDisk;

// The quarantine store is emptied after each case so that a scan in one case leaves nothing for
// the next.
class LoopListing : public test::LoopDrives {
 protected:
  void TearDown() override { quarantine_clear_all(); }
};

TEST_F(LoopListing, ListsRemovableDisksWithTheirLabelsBtrfsIncluded) {
  // The label holds an accented letter and double quotes; the listing must give it back unchanged.
  LoopDisk* ext4 = make("EXT", {.label = "CLÉ \"A\""});
  if (ext4 == nullptr) return;
  LoopDisk* btrfs = make("BTRFS", {.file_system = "btrfs", .label = "BT", .size_mb = 128});
  if (btrfs == nullptr) return;
  // This non-removable disk must stay out of the listing, so only two drives are expected.
  LoopDisk* fixed = make("FIXED", {.removable = false});
  if (fixed == nullptr) return;

  const auto listed = list_usb_drives();
  ASSERT_TRUE(listed) << listed.error();
  ASSERT_EQ(listed->size(), 2u);
  // In the order of their mount points' bytes: BTRFS before EXT.
  EXPECT_EQ((*listed)[0].mount, btrfs->mount_point());
  EXPECT_EQ((*listed)[0].name, "BT");
  EXPECT_EQ((*listed)[1].mount, ext4->mount_point());
  EXPECT_EQ((*listed)[1].name, "CLÉ \"A\"");
  // The drive's file system is writable, so it must not be reported as write-protected.
  EXPECT_FALSE((*listed)[1].write_protected);
}

// On a file system nobody writes to, sizes are exact: every free block
// counts, also those kept for root.
TEST_F(LoopListing, GivesSizesInDecimalGigabytesFromEveryFreeBlock) {
  LoopDisk* disk = make("EXT", {.size_mb = 64});
  if (disk == nullptr) return;
  const std::filesystem::space_info space = std::filesystem::space(disk->mount_point());
  // This guards the premise of the case: if no blocks were reserved, free and available would be
  // equal, and the test could not tell them apart.
  ASSERT_GT(space.free, space.available);  // ext4 keeps blocks for root
  const std::optional<UsbDrive> drive = usb_drive_info(disk->mount_point());
  ASSERT_TRUE(drive);
  // Sizes are decimal gigabytes: the byte count divided by 1e9, not by 2^30.
  EXPECT_EQ(drive->total_gb, static_cast<double>(space.capacity) / 1e9);
  EXPECT_EQ(drive->free_gb, static_cast<double>(space.free) / 1e9);
  // A drive made without a label is listed under the generic name.
  EXPECT_EQ(drive->name, "Périphérique USB");
}

// A mount point that is not UTF-8 beside its twin whose text holds U+FFFD.
TEST_F(LoopListing, TwinsOfOneTextAreListedAndScannedApart) {
  LoopDisk* odd = make("caf\xe9");
  if (odd == nullptr) return;
  LoopDisk* twin = make("caf\xef\xbf\xbd");
  if (twin == nullptr) return;
  std::ofstream(odd->mount_point() + "/virus.com") << test::eicar_text();

  const auto listed = list_usb_drives();
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 2u);
  // Both mount texts compare equal, so only the key can tell the two drives apart.
  EXPECT_EQ((*listed)[0].mount, (*listed)[1].mount);
  for (const UsbDrive& drive : *listed) {
    // Each drive is scanned through its own key. Only the drive holding the EICAR file reports a
    // threat, although both reports show the same mount text.
    const UsbScanReport report = scan_usb_drive_command(nullptr, drive.key);
    EXPECT_EQ(report.error, std::nullopt);
    EXPECT_EQ(report.mount, twin->mount_point());
    const bool is_odd = drive.key == drive_key(odd->mount_point());
    EXPECT_EQ(report.threats_found, is_odd ? 1u : 0u) << drive.key;
  }
}

// A failed listing counts as not listed. Drives are matched by key, not by mount text.
bool listed(const std::string& mount_point) {
  const auto drives = list_usb_drives();
  if (!drives) return false;
  return std::ranges::any_of(
      *drives, [&](const UsbDrive& drive) { return drive.key == drive_key(mount_point); });
}

// Only "usb_changed" events are counted; any other event the sink records is ignored.
std::size_t changes_told(const test::RecordingSink& sink) {
  return static_cast<std::size_t>(std::ranges::count_if(
      sink.events, [](const test::RecordedEvent& event) { return event.name == "usb_changed"; }));
}

// The watcher over this namespace's real mount table; only its sleeps are skipped.
TEST_F(LoopListing, AKeyRemovedLeavesTheListingAtOnceAfterOneArrivalScan) {
  const auto main = std::make_shared<test::RecordingSink>();
  std::size_t scans = 0;
  // The hooks use the real mount table and drive probes. The sleep does nothing so the passes run
  // at once, and scans are counted before they are handed to the watcher's scan.
  const DriveWatchHooks hooks{
      .mounted = [] { return platform::mounted_volumes(); },
      .drive_info = [](std::string_view mount_point) { return usb_drive_info(mount_point); },
      .mount_stands =
          [](std::string_view mount_point) {
            return platform::mount_stands_at(platform::HostRoots{}, mount_point);
          },
      .sleep = [](std::chrono::milliseconds) {},
      .main_window = [main] { return std::static_pointer_cast<desktop::EventSink>(main); },
      .scan =
          [&scans](desktop::EventSink& events, const DriveScanTarget& target) {
            ++scans;
            return scan_usb_drive(events, target, DriveScanCaller::watcher);
          },
  };
  // The known volumes are taken before the key exists, so the first pass meets the key as a new
  // arrival.
  KnownVolumes known = platform::mounted_volumes().value();
  LoopDisk* key = make("KEY");
  if (key == nullptr) return;
  std::ofstream(key->mount_point() + "/photo.txt") << "rien";

  watch_pass(known, hooks);
  // The second pass finds the key already known, so it neither scans it again nor sends another
  // change.
  watch_pass(known, hooks);
  EXPECT_EQ(scans, 1u);
  EXPECT_EQ(changes_told(*main), 1u);
  EXPECT_TRUE(listed(key->mount_point()));

  ASSERT_TRUE(test::run_shell("umount " + test::shell_quoted(key->mount_point())));
  // The listing reads the mount table directly, so the key is gone before any watcher pass runs.
  EXPECT_FALSE(listed(key->mount_point()));
  watch_pass(known, hooks);
  EXPECT_EQ(changes_told(*main), 2u) << "the pages are told the key went";
  // A pass after the removal is already taken into account sends nothing more and starts no scan.
  watch_pass(known, hooks);
  EXPECT_EQ(changes_told(*main), 2u);
  EXPECT_EQ(scans, 1u);
}

}  // namespace
}  // namespace talvo
