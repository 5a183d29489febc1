#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drives/block_devices.h"
#include "platform/drives/host_roots.h"

namespace talvo::platform {

struct VolumeSpace {
  std::uint64_t total_bytes = 0;
  std::uint64_t free_bytes = 0;  // every free block, not only the user's share
};

// What the host tells about one mounted file system on a block device, read
// afresh on every call.
struct VolumeProbe {
  std::string mount_point;     // bytes
  std::uint64_t mount_id = 0;  // the mount's number in the mount table
  std::string file_system;
  std::string device;       // the node of its block device: "/dev/sdb1"
  std::string disk_device;  // the node of that device's whole disk: "/dev/sdb"
  bool removable = false;   // the disk's removable flag
  bool optical = false;
  VolumeBus bus = VolumeBus::other;
  bool system_disk = false;          // the disk also holds the system volume
  bool medium_read_only = false;     // the whole disk is read-only
  bool partition_read_only = false;  // the partition is read-only
  bool volume_read_only = false;     // mounted read-only
  std::optional<VolumeSpace> space;  // none when the sizes cannot be read
  std::string label;                 // bytes, of removable drives only; empty when none
};

// The machine's mounted volumes as the drive tools see them. The program reads
// the host's; tests put another in place with a ScopedStandIn.
class VolumeSource {
 public:
  virtual ~VolumeSource() = default;
  static std::shared_ptr<VolumeSource> host();
  // The mount point of every file system on a block device, each once, sorted
  // by its bytes; the reason when the mounts cannot be read.
  virtual std::expected<std::vector<std::string>, std::string> mounted_volumes() = 0;
  // None when the bytes are not the mount point of such a file system now, or
  // when sysfs cannot tell what its device is.
  virtual std::optional<VolumeProbe> probe_volume(std::string_view mount_point) = 0;
};

// The volumes of the host whose mount table, sysfs and /dev lie at `roots`.
std::shared_ptr<VolumeSource> host_volumes(HostRoots roots = {});

// Through the source in place:
std::expected<std::vector<std::string>, std::string> mounted_volumes();
std::optional<VolumeProbe> probe_volume(std::string_view mount_point);

// The volume is mounted read-only now; false when it is not a volume.
bool volume_read_only(std::string_view mount_point);

// A volume of a removable drive: a disk with the removable flag, or one on a
// USB, SD or MMC bus; never an optical drive.
bool is_removable_drive(const VolumeProbe& probe);

// The volume that holds the system: the mount of "/".
inline constexpr std::string_view kSystemVolume = "/";

}  // namespace talvo::platform
