#pragma once

#include <expected>

namespace talvo::platform {

// Whether an entry's attributes had anything to clear.
enum class AttributeChange { cleared, unchanged };

// Clears the hidden and system attributes of an open file or folder of a FAT
// or exFAT file system (FAT_IOCTL_GET_ATTRIBUTES, FAT_IOCTL_SET_ATTRIBUTES);
// the errno value when the kernel refuses.
std::expected<AttributeChange, int> clear_fat_hidden_system(int fd);

// Whether the file system of the open folder answers the FAT attribute calls.
bool has_fat_attributes(int fd);

}  // namespace talvo::platform
