#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace talvo::platform {

// Clears the hidden and system attributes of every file and folder of the
// file system mounted at `mount_point` (FAT and exFAT through their ioctls,
// NTFS through system.ntfs_attrib), walked through folder handles without
// following links or leaving the file system. Entries that refuse the change
// are passed over. Fails with the French text when the drive cannot be read,
// when its file system has no such attributes, or when every change it
// needed was refused.
std::expected<void, std::string> clear_hidden_attributes(std::string_view mount_point);

}  // namespace talvo::platform
