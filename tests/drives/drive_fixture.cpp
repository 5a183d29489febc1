/*
 * Builds a fake host tree for drive tests. The constructor registers an internal disk and hands
 * `host_volumes` over the tree's roots to `source_`, which is held for the fixture's lifetime.
 * `plug` adds sysfs devices, an optional label link and a mount folder, and stores one mountinfo
 * line under the drive's name. Every change rebuilds the whole mountinfo table: the system line
 * first, then the drive lines in name order, then the extra lines.
 */
#include "drive_fixture.h"

#include <fmt/format.h>

namespace talvo::test {

namespace {

// The root mount, 254:0 on vda, matches the device the constructor adds and opens every rebuilt
// table.
constexpr std::string_view kSystemLine = "1 0 254:0 / / rw,relatime - ext4 /dev/vda rw\n";

// A partition name that is empty means the bus takes no partition. `type` is written as the
// device's type in sysfs.
struct DiskPlace {
  std::string path;  // below sysfs's devices folder
  std::string partition;
  unsigned major;
  unsigned minor;
  std::string type;
};

// Where sysfs puts a disk of that bus, as on a laptop.
DiskPlace place_of(DriveBus bus, unsigned n) {
  // The disk letter follows `n` (n=1 gives "sdb"). The SCSI host is n+2, so n=1 gives
  // "host3/target3:0:0/3:0:0:0/block".
  const std::string sd = fmt::format("sd{}", static_cast<char>('a' + n));
  const std::string scsi = fmt::format("host{0}/target{0}:0:0/{0}:0:0:0/block", n + 2);
  switch (bus) {
    case DriveBus::usb:
      // SCSI disks use major 8 with minor 16*n, so n=1 is 8:16 and its first partition 8:17.
      return {fmt::format("pci0000:00/0000:00:14.0/usb2/2-{0}/2-{0}:1.0/{1}/{2}", n, scsi, sd),
              sd + "1", 8, 16 * n, "0"};
    case DriveBus::sata:
      return {fmt::format("pci0000:00/0000:00:17.0/ata{}/{}/{}", n, scsi, sd), sd + "1", 8, 16 * n,
              "0"};
    case DriveBus::optical:
      // An optical drive has an empty partition name, so `plug` never partitions it, whatever the
      // shape says.
      return {fmt::format("pci0000:00/0000:00:17.0/ata{}/{}/sr{}", n, scsi, n), "", 11, n, "5"};
    case DriveBus::sd:
    // SD and MMC cards share the same path and minor (8*n); they differ only in the type string.
    case DriveBus::mmc: {
      const std::string card = fmt::format("mmcblk{}", n);
      return {fmt::format("pci0000:00/0000:00:14.7/mmc_host/mmc{0}/mmc{0}:0001/block/{1}", n, card),
              card + "p1", 179, 8 * n, bus == DriveBus::sd ? "SD" : "MMC"};
    }
  }
  // Reached only for a value outside the enum; the place is then empty.
  return {};
}

}  // namespace

// `tree_` is declared before `source_`, so it exists when its roots are read here.
DriveFixture::DriveFixture() : source_(platform::host_volumes(tree_.roots())) {
  tree_.add_device({.path = "virtual/block/vda", .major = 254, .minor = 0});
  write_mountinfo();
}

std::string DriveFixture::plug(std::string_view name, const DriveShape& shape) {
  // The count grows on every plug and is never reused, even when a name is plugged again. Each
  // plug therefore gets a fresh sysfs place and mount id.
  const unsigned n = ++plugged_;
  const DiskPlace place = place_of(shape.bus, n);
  tree_.add_device({.path = place.path,
                    .major = place.major,
                    .minor = place.minor,
                    .removable = shape.removable,
                    .read_only = shape.medium_read_only,
                    .type = place.type});
  // A partition is made only when the shape asks for one and the bus has a partition name.
  const bool partitioned = shape.partitioned && !place.partition.empty();
  // The last path component names the device, such as "sdb" or "sr1".
  std::string device = std::filesystem::path(place.path).filename().native();
  unsigned minor = place.minor;
  // The partition takes the disk's minor plus one. It is read-only when either the medium or the
  // partition is.
  if (partitioned) {
    tree_.add_device({.path = place.path + "/" + place.partition,
                      .major = place.major,
                      .minor = ++minor,
                      .partition = true,
                      .read_only = shape.medium_read_only || shape.partition_read_only});
    device = place.partition;
  }
  // The label link points at the partition when there is one, otherwise at the whole disk.
  if (!shape.label.empty()) tree_.add_label_link(shape.label, device);
  const std::string mount_point = tree_.mount_folder(name);
  // The mount id is 100+n and the numbers are those of the mounted device, the partition's when
  // partitioned. Assigning by name replaces any earlier line for that drive.
  drive_lines_[std::string(name)] = mountinfo_line(
      100 + n, fmt::format("{}:{}", place.major, minor), "/", mount_point,
      shape.mounted_read_only ? "ro,relatime" : "rw,relatime", shape.file_system, "/dev/" + device);
  write_mountinfo();
  return mount_point;
}

// Only the drive's mountinfo line is dropped. An unknown name just rewrites the table unchanged.
void DriveFixture::unplug(std::string_view name) {
  if (const auto found = drive_lines_.find(name); found != drive_lines_.end()) {
    drive_lines_.erase(found);
  }
  write_mountinfo();
}

std::filesystem::path DriveFixture::root(std::string_view name) const {
  return tree_.mount_folder(name);
}

// The text is appended as given, so it needs its own trailing newline. Extra lines stay through
// later plugs and unplugs.
void DriveFixture::add_mount_line(std::string line) {
  extra_lines_ += line;
  write_mountinfo();
}

// The table is rebuilt in full each time, so the order never depends on the order of plugging.
void DriveFixture::write_mountinfo() const {
  std::string text(kSystemLine);
  for (const auto& [name, line] : drive_lines_) text += line;
  tree_.set_mountinfo(text + extra_lines_);
}

}  // namespace talvo::test
