#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/mount_table.h"

namespace talvo {

// The folders of a quick scan, in scan order: the temporary folder, the
// user's data folder, the user's and the shared autostart folders, Desktop
// and Downloads. Only existing folders (links to folders count) are kept, and
// a text already kept is not kept twice.
std::vector<std::string> quick_scan_targets();

// The roots of a full scan: the mount points of the fixed block-device file
// systems, sorted by bytes without repeats; "/" when there is none.
std::vector<std::string> full_scan_roots();

// The mount point of the next disk that is not removable, as text; none at
// the end of the list. `next` is the position to look from.
std::optional<std::string> next_drive_root(const std::vector<platform::MountedDisk>& disks,
                                           std::size_t& next);
std::vector<std::string> collect_drive_roots(const std::vector<platform::MountedDisk>& disks);

// The sorting and fallback of full_scan_roots over a given list.
std::vector<std::string> drive_roots_from(const std::vector<platform::MountedDisk>& disks);

}  // namespace talvo
