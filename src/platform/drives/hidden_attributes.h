#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "platform/walk/tree_walk.h"

namespace talvo::platform {

// What a restore reached: the whole drive, or all of it but the folders it
// could not read.
struct HiddenAttributesRestore {
  TreeWalkMisses missed{};
};

// Clears the hidden and system attributes of every file and folder of the
// file system mounted at `mount_point` (FAT and exFAT through their ioctls,
// NTFS through system.ntfs_attrib), walked through folder handles without
// following links or leaving the file system. Entries that refuse the change
// are passed over; folders that cannot be read are told of. Fails with the
// French text when the drive cannot be read, when its file system has no
// such attributes, or when every change it needed was refused.
std::expected<HiddenAttributesRestore, std::string> clear_hidden_attributes(
    std::string_view mount_point);

}  // namespace talvo::platform
