#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace talvo::platform {

// Sets (or clears) the kernel's read-only flag of the block device that holds
// the file system mounted at `mount_point`: its partition first, the whole
// disk when the partition does not take it. True when the whole disk had to
// be changed. Refuses, with the French reason, anything but the volume of a
// removable drive, and any disk that also holds the system.
std::expected<bool, std::string> set_drive_read_only(std::string_view mount_point, bool read_only);

// Mounts that file system again read-only (or read-write), its other mount
// flags kept, so that its new state shows at once. False when the kernel
// refuses, as it does while a file on it is open for writing.
bool remount_volume(std::string_view mount_point, bool read_only);

}  // namespace talvo::platform
