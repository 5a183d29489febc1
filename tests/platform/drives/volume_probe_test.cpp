/*
 * Checks what the volume probe reports for a mount point: removable or not, bus, optical, system
 * disk, three kinds of read-only, device nodes, label and space. It also checks which mount points
 * `mounted_volumes` lists. The `HostProbe` fixture builds a fake sysfs tree whose "/" lies on an
 * NVMe partition. `mount_disk` adds a disk, and optionally a partition, rewriting the whole
 * mountinfo each time. Each probe builds a fresh `host_volumes` over `tree.roots()`, so it sees
 * the tree as it stands at that moment. Several tests damage one sysfs attribute to check that an
 * unreadable fact gives no probe or an error, never a guess.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "kit/case_name.h"
#include "kit/host_tree.h"
#include "kit/loop_disk.h"
#include "platform/drives/volumes.h"

namespace talvo::platform {
namespace {

namespace fs = std::filesystem;

// Device paths below the sysfs devices folder for a USB, a SATA and a card controller. A disk name
// is appended to them, so they end with "/".
constexpr std::string_view kUsbPath =
    "pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/";
constexpr std::string_view kSataPath =
    "pci0000:00/0000:00:17.0/ata3/host2/target2:0:0/2:0:0:0/block/";
constexpr std::string_view kCardPath = "pci0000:00/0000:00:14.7/mmc_host/mmc0/mmc0:aaaa/block/";

// A host whose "/" lies on an internal NVMe disk.
class HostProbe : public testing::Test {
 protected:
  // The root line uses id 20 and 259:2, the numbers of nvme0n1p2, so "/" resolves to the NVMe
  // disk.
  HostProbe() {
    tree.add_device({.path = "pci0000:00/0000:00:1d.0/0000:3c:00.0/nvme/nvme0/nvme0n1",
                     .major = 259,
                     .minor = 0});
    tree.add_device({.path = "pci0000:00/0000:00:1d.0/0000:3c:00.0/nvme/nvme0/nvme0n1/nvme0n1p2",
                     .major = 259,
                     .minor = 2,
                     .partition = true});
    lines = test::mountinfo_line(20, "259:2", "/", "/", "rw,relatime", "ext4", "/dev/nvme0n1p2");
  }

  // A disk (and its partition when `partition` is not empty) mounted at a
  // folder of the tree.
  std::string mount_disk(std::string_view place, std::string_view disk, unsigned major,
                         unsigned minor, const test::SysfsDevice& facts, std::string_view partition,
                         std::string_view file_system = "vfat", std::string_view options = "rw") {
    // The whole disk takes the case's facts. A partition gets minor+1 and the disk's read-only
    // flag. For example, sdb at minor 16 with sdb1 gives the line id 46, "8:17" and /dev/sdb1,
    // mounted at a folder named sdb1.
    test::SysfsDevice whole = facts;
    whole.path = fmt::format("{}{}", place, disk);
    whole.major = major;
    whole.minor = minor;
    tree.add_device(whole);
    std::string name(disk);
    if (!partition.empty()) {
      tree.add_device({.path = fmt::format("{}{}/{}", place, disk, partition),
                       .major = major,
                       .minor = minor + 1,
                       .partition = true,
                       .read_only = facts.read_only});
      name = partition;
    }
    const std::string mount_point = tree.mount_folder(name);
    lines += test::mountinfo_line(30 + minor,
                                  fmt::format("{}:{}", major, minor + (partition.empty() ? 0 : 1)),
                                  "/", mount_point, options, file_system, "/dev/" + name);
    // The full accumulated text is written each time, so earlier mounts stay in the table.
    tree.set_mountinfo(lines);
    return mount_point;
  }

  // A new `host_volumes` is made on every call so nothing read earlier is reused.
  std::optional<VolumeProbe> probe(const std::string& mount_point) {
    return host_volumes(tree.roots())->probe_volume(mount_point);
  }

  test::HostTree tree;
  // The mountinfo text so far, with the root line first.
  std::string lines;
};

// One disk kind with the results expected from its probe.
struct DiskCase {
  std::string_view what;
  std::string_view place;
  std::string_view disk;
  unsigned major;
  test::SysfsDevice facts;
  std::string_view partition;
  bool removable_drive;
  VolumeBus bus;
  bool optical = false;
};

// USB and card disks count as removable without the flag, while a SATA disk does not. Type "5" is
// never a removable drive, even with the flag set. A flagged disk on another bus counts.
TEST_F(HostProbe, TellsRemovableDrivesByFlagAndBusButNeverOpticalOnes) {
  const DiskCase cases[] = {
      {"USB key",
       kUsbPath,
       "sdb",
       8,
       {.removable = true, .type = "0"},
       "sdb1",
       true,
       VolumeBus::usb},
      {"USB hard disk", kUsbPath, "sdc", 8, {.type = "0"}, "sdc1", true, VolumeBus::usb},
      {"SD card", kCardPath, "mmcblk0", 179, {.type = "SD"}, "mmcblk0p1", true, VolumeBus::sd},
      {"MMC card", kCardPath, "mmcblk1", 179, {.type = "MMC"}, "mmcblk1p1", true, VolumeBus::mmc},
      {"SATA disk", kSataPath, "sdd", 8, {.type = "0"}, "sdd1", false, VolumeBus::other},
      {"SATA disc drive",
       kSataPath,
       "sr0",
       11,
       {.removable = true, .type = "5"},
       "",
       false,
       VolumeBus::other,
       true},
      {"USB disc drive",
       kUsbPath,
       "sr1",
       11,
       {.removable = true, .type = "5"},
       "",
       false,
       VolumeBus::usb,
       true},
      {"floppy-like removable disk",
       "platform/floppy.0/block/",
       "fd0",
       2,
       {.removable = true},
       "",
       true,
       VolumeBus::other},
  };
  // Stepping by 16 keeps every disk and partition on its own numbers: 16/17, 32/33 and so on.
  unsigned minor = 0;
  for (const DiskCase& c : cases) {
    minor += 16;
    const std::string mount_point =
        mount_disk(c.place, c.disk, c.major, minor, c.facts, c.partition);
    const std::optional<VolumeProbe> found = probe(mount_point);
    ASSERT_TRUE(found) << c.what;
    EXPECT_EQ(is_removable_drive(*found), c.removable_drive) << c.what;
    EXPECT_EQ(found->bus, c.bus) << c.what;
    EXPECT_EQ(found->optical, c.optical) << c.what;
    EXPECT_FALSE(found->system_disk) << c.what;
    // The probe names the partition's node when there is one, and the disk's node in
    // `disk_device`.
    const std::string node = c.partition.empty() ? std::string(c.disk) : std::string(c.partition);
    EXPECT_EQ(found->device, (tree.roots().dev / node).native()) << c.what;
    EXPECT_EQ(found->disk_device, (tree.roots().dev / c.disk).native()) << c.what;
  }
}

// The line carries 0:41, so the USB partition is found only through the source /dev/sdb1 (8:17).
TEST_F(HostProbe, FindsBtrfsThroughItsSourceDevice) {
  tree.add_device(
      {.path = std::string(kUsbPath) + "sdb", .major = 8, .minor = 16, .removable = true});
  tree.add_device(
      {.path = std::string(kUsbPath) + "sdb/sdb1", .major = 8, .minor = 17, .partition = true});
  const std::string mount_point = tree.mount_folder("btrfs");
  lines += test::mountinfo_line(40, "0:41", "/", mount_point, "rw", "btrfs", "/dev/sdb1");
  tree.set_mountinfo(lines);
  const std::optional<VolumeProbe> found = probe(mount_point);
  ASSERT_TRUE(found);
  EXPECT_TRUE(is_removable_drive(*found));
  EXPECT_EQ(found->file_system, "btrfs");
  EXPECT_EQ(host_volumes(tree.roots())->mounted_volumes().value(),
            (std::vector<std::string>{"/", mount_point}));
}

// The EFI partition sits on the same NVMe disk as "/", so both count as system disk.
TEST_F(HostProbe, KnowsTheDiskOfTheSystem) {
  const std::string boot = tree.mount_folder("efi");
  tree.add_device({.path = "pci0000:00/0000:00:1d.0/0000:3c:00.0/nvme/nvme0/nvme0n1/nvme0n1p1",
                   .major = 259,
                   .minor = 1,
                   .partition = true});
  lines += test::mountinfo_line(21, "259:1", "/", boot, "rw", "vfat", "/dev/nvme0n1p1");
  tree.set_mountinfo(lines);
  EXPECT_TRUE(probe(boot)->system_disk);
  EXPECT_TRUE(probe("/")->system_disk);
}

// sdb is read-only as a medium, and its partition inherits the flag from `mount_disk`. sdc1 is
// added again with its own flag set after mounting. sdd is read-only only through its "ro" mount
// option.
TEST_F(HostProbe, ReadsTheReadOnlyStatesApart) {
  const std::string medium =
      mount_disk(kUsbPath, "sdb", 8, 16, {.removable = true, .read_only = true}, "sdb1");
  const std::string partition = mount_disk(kUsbPath, "sdc", 8, 32, {.removable = true}, "sdc1");
  tree.add_device({.path = std::string(kUsbPath) + "sdc/sdc1",
                   .major = 8,
                   .minor = 33,
                   .partition = true,
                   .read_only = true});
  const std::string volume =
      mount_disk(kUsbPath, "sdd", 8, 48, {.removable = true}, "sdd1", "vfat", "ro,relatime");
  const VolumeProbe medium_probe = *probe(medium);
  EXPECT_TRUE(medium_probe.medium_read_only && medium_probe.partition_read_only);
  EXPECT_FALSE(medium_probe.volume_read_only);
  const VolumeProbe partition_probe = *probe(partition);
  EXPECT_TRUE(partition_probe.partition_read_only);
  EXPECT_FALSE(partition_probe.medium_read_only || partition_probe.volume_read_only);
  const VolumeProbe volume_probe = *probe(volume);
  EXPECT_TRUE(volume_probe.volume_read_only);
  EXPECT_FALSE(volume_probe.medium_read_only || volume_probe.partition_read_only);
}

// 8:17 ends up mounted three times: first by `mount_disk` (id 46), then at the odd-byte folder (id
// 50), then as a bind of /sub (id 51).
TEST_F(HostProbe, ListsEachFileSystemOnceByTheBytesOfItsMountPoint) {
  const std::string odd = mount_disk(kUsbPath, "sdb", 8, 16, {.removable = true}, "sdb1");
  const std::string odd_bytes = tree.mount_folder("caf\xe9 cl\\e");
  lines += test::mountinfo_line(50, "8:17", "/", odd_bytes, "rw", "vfat", "/dev/sdb1");
  const std::string bound = tree.mount_folder("bound");
  lines += test::mountinfo_line(51, "8:17", "/sub", bound, "rw", "vfat", "/dev/sdb1");
  lines += test::mountinfo_line(52, "0:60", "/", tree.mount_folder("tmp"), "rw", "tmpfs", "tmpfs");
  tree.set_mountinfo(lines);
  // The same key at two places keeps its first mount of the top.
  EXPECT_EQ(host_volumes(tree.roots())->mounted_volumes().value(),
            (std::vector<std::string>{"/", odd}));
  // A later mount of the same file system can still be probed, and its point comes back byte for
  // byte.
  EXPECT_EQ(probe(odd_bytes)->mount_point, odd_bytes);
  // tmpfs and an unmounted folder both give no probe.
  EXPECT_FALSE(probe(tree.mount_folder("tmp")));
  EXPECT_FALSE(probe(tree.mount_folder("never-mounted")));
}

// With the table gone, the listing fails instead of showing only what could be read.
TEST_F(HostProbe, ASwappedOutTableIsAnErrorNotAnEmptyList) {
  tree.remove_mountinfo();
  const auto volumes = host_volumes(tree.roots())->mounted_volumes();
  ASSERT_FALSE(volumes);
  EXPECT_NE(volumes.error().find("Table des montages illisible"), std::string::npos);
}

TEST_F(HostProbe, AMalformedTableIsAnErrorNotAShorterList) {
  mount_disk(kUsbPath, "sdb", 8, 16, {.removable = true}, "sdb1");
  tree.set_mountinfo(lines + "garbage line\n");
  EXPECT_EQ(host_volumes(tree.roots())->mounted_volumes(),
            std::unexpected(std::string("Table des montages illisible : ligne 3 mal formée")));
}

// A fact of the device that sysfs has but cannot give (a folder or a FIFO in
// the attribute's place) is never read as "not set".
struct UnreadableCase {
  // Names the case in test output.
  std::string name;
  // A path relative to the sysfs devices folder.
  std::string attribute;  // below the sysfs devices folder
  bool fifo = false;      // else a folder
};

void PrintTo(const UnreadableCase& c, std::ostream* out) {
  *out << c.name;
}

// Combines the NVMe host fixture with the attribute to break.
class UnreadableFact : public HostProbe, public testing::WithParamInterface<UnreadableCase> {};

// The card's removable and read-only flags and its type are each replaced in turn. The USB key
// alongside must still probe as before.
TEST_P(UnreadableFact, LeavesTheVolumeUnprobedAndOthersAsTheyWere) {
  const std::string key = mount_disk(kCardPath, "mmcblk0", 179, 16, {.type = "SD"}, "mmcblk0p1");
  const std::string other = mount_disk(kUsbPath, "sdc", 8, 32, {.removable = true}, "sdc1");
  ASSERT_TRUE(probe(key));
  const fs::path attribute = tree.roots().sys / "devices" / GetParam().attribute;
  // The file is removed first so a folder or FIFO can take its place.
  fs::remove(attribute);
  if (GetParam().fifo) {
    ASSERT_EQ(::mkfifo(attribute.c_str(), 0644), 0);
  } else {
    fs::create_directories(attribute);
  }
  EXPECT_FALSE(probe(key));
  ASSERT_TRUE(probe(other));
  EXPECT_TRUE(is_removable_drive(*probe(other)));
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnreadableFact,
    testing::Values(
        UnreadableCase{"RemovableFlag", std::string(kCardPath) + "mmcblk0/removable"},
        UnreadableCase{"DiskReadOnlyFlag", std::string(kCardPath) + "mmcblk0/ro", true},
        UnreadableCase{"PartitionReadOnlyFlag", std::string(kCardPath) + "mmcblk0/mmcblk0p1/ro"},
        UnreadableCase{"CardType", std::string(kCardPath) + "mmcblk0/device/type", true}),
    test::CaseName());

// Without a type attribute, the card path still gives `sd` and a SATA disk is not optical.
TEST_F(HostProbe, ADiskWithoutATypeIsReadAsBefore) {
  const std::string card = mount_disk(kCardPath, "mmcblk0", 179, 16, {}, "mmcblk0p1");
  EXPECT_EQ(probe(card)->bus, VolumeBus::sd);
  const std::string disk = mount_disk(kSataPath, "sdd", 8, 48, {}, "sdd1");
  EXPECT_FALSE(probe(disk)->optical);
}

// Replacing the NVMe disk's removable file with a folder makes even an unrelated USB key unprobed.
TEST_F(HostProbe, AnUnreadableSystemDiskLeavesEveryVolumeUnprobed) {
  const std::string key = mount_disk(kUsbPath, "sdb", 8, 16, {.removable = true}, "sdb1");
  const fs::path flag = tree.roots().sys /
                        "devices/pci0000:00/0000:00:1d.0/0000:3c:00.0/nvme/nvme0/nvme0n1/removable";
  fs::remove(flag);
  fs::create_directories(flag);
  EXPECT_FALSE(probe(key));  // it might be the system's own disk
}

// As in the btrfs test, the mount is reached only through its source. Its dev file is replaced by
// a folder.
TEST_F(HostProbe, AnUnreadableSourceDeviceIsAnErrorNotALeftOutMount) {
  tree.add_device(
      {.path = std::string(kUsbPath) + "sdb", .major = 8, .minor = 16, .removable = true});
  tree.add_device(
      {.path = std::string(kUsbPath) + "sdb/sdb1", .major = 8, .minor = 17, .partition = true});
  lines +=
      test::mountinfo_line(40, "0:41", "/", tree.mount_folder("btrfs"), "rw", "btrfs", "/dev/sdb1");
  tree.set_mountinfo(lines);
  const fs::path numbers = tree.roots().sys / "devices" / kUsbPath / "sdb/sdb1/dev";
  fs::remove(numbers);
  fs::create_directories(numbers);
  // The error names the class/block path of the source device and includes the OS error text.
  EXPECT_EQ(host_volumes(tree.roots())->mounted_volumes(),
            std::unexpected(
                "Périphérique illisible : " + (tree.roots().sys / "class/block/sdb1/dev").string() +
                " : Est un dossier (os error 21)"));
}

// The folder's file system is in use: its free space may move meanwhile.
TEST_F(HostProbe, GivesTheVolumesSizesAsStatvfsCountsThem) {
  // `fs::space` measures the file system holding the real folder made by `mount_disk`, so the
  // totals must match.
  const std::string key = mount_disk(kUsbPath, "sdb", 8, 16, {.removable = true}, "sdb1");
  const fs::space_info space = fs::space(key);
  const VolumeProbe found = *probe(key);
  ASSERT_TRUE(found.space);
  EXPECT_EQ(found.space->total_bytes, space.capacity);
  EXPECT_GT(found.space->free_bytes, 0u);
}

// The udev link name uses \x escapes, which the probe decodes: \x20 is a space and \x22 a double
// quote.
TEST_F(HostProbe, ReadsLabelsFromUdevLinksOrFromTheFileSystem) {
  const std::string linked = mount_disk(kUsbPath, "sdb", 8, 16, {.removable = true}, "sdb1");
  tree.add_label_link("MY\\x20\\x22KEY\\x22", "sdb1");
  EXPECT_EQ(probe(linked)->label, "MY \"KEY\"");

  // Without udev, the label is read from the file system itself.
  const std::string bare = mount_disk(kUsbPath, "sdc", 8, 32, {.removable = true}, "sdc1");
  // A small ext4 image is written at the partition's node. Without mkfs.ext4 the test is skipped.
  const fs::path image = tree.roots().dev / "sdc1";
  const auto made = test::run_shell("mkfs.ext4 -q -F -L 'A \"B\"' " + image.native() + " 1024");
  if (!made) GTEST_SKIP() << made.error();
  EXPECT_EQ(probe(bare)->label, "A \"B\"");
  // With no link and no file system on the node, the label is empty.
  const std::string none = mount_disk(kUsbPath, "sdd", 8, 48, {.removable = true}, "sdd1");
  EXPECT_EQ(probe(none)->label, "");
}

// This machine's own table, as the program reads it.
TEST(HostVolumes, ThisMachinesRootIsAVolumeAndNoPseudoFileSystemIs) {
  // Reads the real /proc and /sys through default roots.
  const auto volumes = host_volumes()->mounted_volumes();
  ASSERT_TRUE(volumes) << volumes.error();
  // Skips rather than fails when "/" is not listed.
  if (std::ranges::find(*volumes, "/") == volumes->end()) {
    GTEST_SKIP() << "/ lies on no block device here";
  }
  for (const std::string& point : *volumes) {
    EXPECT_FALSE(point.starts_with("/proc") || point.starts_with("/sys")) << point;
  }
  const std::optional<VolumeProbe> root = host_volumes()->probe_volume("/");
  ASSERT_TRUE(root);
  EXPECT_TRUE(root->system_disk);
  EXPECT_TRUE(root->space);
}

}  // namespace
}  // namespace talvo::platform
