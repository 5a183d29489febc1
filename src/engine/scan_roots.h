#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/scan_context.h"
#include "platform/drives/mount_table.h"

namespace talvo {

// The folders of a quick scan, in scan order: the temporary folder, "Temp"
// in the user's data folder, the user's and the shared autostart folders,
// Desktop and Downloads. Only existing folders (links to folders count) are
// kept, and a text already kept is not kept twice.
std::vector<std::string> quick_scan_targets();

// The roots of a full scan: the mount points of the fixed block-device file
// systems, sorted by bytes without repeats; "/" when there is none. A mount
// point that reaches the same folder as one before it (the same file system
// mounted twice) is left out.
std::vector<std::string> full_scan_roots();

// How the roots of a full scan are walked: each on its own mount only, and a
// folder that is itself one of the roots (a bind mount's source) only by that
// root's walk.
WalkScope full_scan_scope(const std::vector<std::string>& roots);

// The sorting and fallback of full_scan_roots over a given list.
std::vector<std::string> drive_roots_from(const std::vector<platform::MountedDisk>& disks);

}  // namespace talvo
