#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace talvo::platform {

// Sets (or clears) the kernel's read-only flag of the block device that holds
// the file system mounted at `mount_point`: its partition first, the whole
// disk when the partition does not take it; then mounts that file system
// again read-only (or read-write), its other mount flags kept, so that its
// new state shows at once. True when the whole disk had to be changed. The
// kernel refuses the remount while a file on it is open for writing: the
// state read afterwards tells. Both act on the mount that the path named
// when it was probed, even when a folder on the way is swapped meanwhile.
// Refuses, with the French reason, anything but the volume of a removable
// drive, any disk that also holds the system, and a mount that changed
// between the probe and the change.
std::expected<bool, std::string> set_drive_read_only(std::string_view mount_point, bool read_only);

}  // namespace talvo::platform
