#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace talvo::platform {

// One line of /proc/self/mountinfo, with the mount point's escapes decoded.
struct MountLine {
  unsigned major = 0;
  unsigned minor = 0;
  std::string mount_point;
  std::string fs_type;
  std::string source;
};

// The lines of a mountinfo text in their order; malformed lines are left out.
std::vector<MountLine> parse_mountinfo(std::string_view text);

// A mounted file system that lives on a block device, the nearest thing this
// host has to a drive.
struct MountedDisk {
  std::string mount_point;
  bool removable = false;
};

// Every mount of a block-device file system, in mount-table order; empty when
// the table cannot be read.
std::vector<MountedDisk> block_device_mounts();

}  // namespace talvo::platform
