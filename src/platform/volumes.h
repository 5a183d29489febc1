#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvo::platform {

// The bus a disk hangs on, as far as the removable-drive tools care.
enum class VolumeBus { other, usb, sd, mmc };

struct VolumeSpace {
  std::uint64_t total_bytes = 0;
  std::uint64_t free_bytes = 0;  // every free block, not only the user's share
};

// What the host tells about one mounted volume, read afresh on every call.
struct VolumeProbe {
  std::string mount_point;
  bool removable = false;      // the disk's removable flag
  bool device_opened = false;  // the disk could be asked for its bus and flags
  VolumeBus bus = VolumeBus::other;
  bool medium_read_only = false;     // the whole disk is read-only
  bool partition_read_only = false;  // the partition is read-only
  std::optional<VolumeSpace> space;  // none when the sizes cannot be read
  std::string label;                 // empty when it has none
  std::string file_system;
  bool volume_read_only = false;  // mounted read-only
};

// The mount points of every block-device volume, sorted by their bytes, each
// once. With TALVO_VOLUME_FIXTURE set, the volumes of that fixture folder
// instead (see volume_fixture.h).
std::vector<std::string> mounted_volumes();

// None when the text is not the mount point of a block-device volume now.
std::optional<VolumeProbe> probe_volume(std::string_view mount_point);

// The volume is mounted read-only now; false when it is not a volume.
bool volume_read_only(std::string_view mount_point);

// The volume that holds the system: "/" (or the fixture's system volume).
std::string system_volume();

// This host cannot drop and mount again a volume behind the user's back: the
// new state shows once the drive is plugged in again. Always false.
bool remount_volume(std::string_view mount_point);

}  // namespace talvo::platform
