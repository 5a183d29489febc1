#pragma once

#include <expected>

#include "platform/drives/fat_attributes.h"

namespace talvo::platform {

// Clears the hidden and system attributes of an open file or folder of an
// NTFS file system, through the "system.ntfs_attrib" attribute that ntfs-3g
// and ntfs3 give; the errno value when it is refused.
std::expected<AttributeChange, int> clear_ntfs_hidden_system(int fd);

// Whether the file system of the open folder gives that attribute.
bool has_ntfs_attributes(int fd);

}  // namespace talvo::platform
