#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drives/block_devices.h"
#include "platform/drives/host_roots.h"

namespace talvo::platform {

// The one reader of the mount table: /proc/self/mountinfo read by libmount,
// as the system's own tools read it (fields apart at blanks and tabs only,
// the kernel's \ooo escapes decoded, a CR or any other byte part of a name).

// One line of /proc/self/mountinfo, with the escapes of its paths decoded.
struct MountLine {
  std::uint64_t id = 0;  // the mount's own number, as statx's stx_mnt_id gives it
  unsigned major = 0;
  unsigned minor = 0;
  std::string root;         // the folder of the file system seen here: "/" for its top
  std::string mount_point;  // bytes, as the kernel has them
  std::string fs_type;
  std::string source;
  bool read_only = false;  // this mount, or its whole file system, is read-only
};

// The lines of a mountinfo text in their order. A line that libmount cannot
// read makes the whole table unreadable ("Table des montages illisible :
// ligne N mal formée"): a table with lines left out would tell of mounts
// that went away.
std::expected<std::vector<MountLine>, std::string> parse_mountinfo(std::string_view text);

// Every line of the table at `roots.mountinfo`, in order; the reason when it
// cannot be read.
std::expected<std::vector<MountLine>, std::string> read_mount_table(const HostRoots& roots);

// Whether some mount, of any kind, stands at the mount point's bytes in the
// table at `roots.mountinfo`; true when the table cannot be read, as nothing
// then says it went away.
bool mount_stands_at(const HostRoots& roots, std::string_view mount_point);

// A mount of a file system that lives on a block device.
struct BlockMount {
  MountLine line;
  // The block device. For btrfs, whose mounts show numbers of no device,
  // those of the device it names as its source.
  DeviceNumbers device;
};

// Every mount on a block device, in mount-table order; the reason when the
// table, or the device a mount names as its source, cannot be read.
std::expected<std::vector<BlockMount>, std::string> read_block_mounts(const HostRoots& roots);

// One mount per file system (the same device mounted twice, or bind-mounted,
// is one): the mount of the file system's top where there is one, else its
// first; in table order.
std::vector<BlockMount> one_mount_per_file_system(const std::vector<BlockMount>& mounts);

// A mounted file system that lives on a block device, the nearest thing this
// host has to a drive.
struct MountedDisk {
  std::string mount_point;
  bool removable = false;  // its disk's removable flag
};

// Every mount on a block device of this host, in mount-table order; empty
// when the table or a disk's flag cannot be read.
std::vector<MountedDisk> block_device_mounts();

// The same, one mount per file system; the reason when the table or a disk's
// flag cannot be read.
std::expected<std::vector<MountedDisk>, std::string> file_system_mounts();

}  // namespace talvo::platform
