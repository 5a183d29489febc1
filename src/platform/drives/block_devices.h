#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/drives/host_roots.h"

namespace talvo::platform {

// A block device's numbers, as mountinfo and sysfs's "dev" files write them.
struct DeviceNumbers {
  unsigned major = 0;
  unsigned minor = 0;

  bool operator==(const DeviceNumbers&) const = default;
};

// "8:17" read whole; none for anything else.
std::optional<DeviceNumbers> parse_device_numbers(std::string_view text);

// The bus a disk hangs on, as far as the removable-drive tools care.
enum class VolumeBus { other, usb, sd, mmc };

// What sysfs tells about one block device and the whole disk it belongs to.
struct BlockDevice {
  std::string name;                   // the kernel's name: "sdb1", "loop0", "mmcblk0p1"
  std::string disk_name;              // its whole disk: "sdb"; the device itself for a whole disk
  std::filesystem::path folder;       // its sysfs folder, links resolved
  std::filesystem::path disk_folder;  // the disk's sysfs folder
  bool is_partition = false;
  bool removable = false;  // the disk's removable flag
  bool optical = false;    // a CD, DVD or Blu-ray drive
  VolumeBus bus = VolumeBus::other;
  bool disk_read_only = false;    // the whole disk is read-only
  bool device_read_only = false;  // the device itself (for a partition, its disk's state included)
};

// The device of these numbers, read afresh from the sysfs root; none when
// sysfs has no such block device, the reason when one of its facts cannot be
// read (never a fact made up for it).
std::expected<std::optional<BlockDevice>, std::string> find_block_device(const HostRoots& roots,
                                                                         DeviceNumbers numbers);

// The numbers of the block device a mount names as its source ("/dev/sdc1",
// a /dev/mapper link...); none when it names no block device, the reason when
// sysfs has them but they cannot be read.
std::expected<std::optional<DeviceNumbers>, std::string> source_device_numbers(
    const HostRoots& roots, std::string_view source);

// The node of a device in the /dev root, by its kernel name.
std::filesystem::path device_node(const HostRoots& roots, std::string_view name);

}  // namespace talvo::platform
