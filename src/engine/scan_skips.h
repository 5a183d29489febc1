#pragma once

#include <string_view>

#include "platform/folder_walk.h"

namespace talvo {

// True when a walk leaves the entry out and, for a folder, does not enter it:
// build, version-control, package-cache and recycle-bin folders, and
// excluded folders. Files and links are never left out here.
bool walk_filter(const platform::WalkEntry& entry);

// True when a walked file is left out: an excluded path, a build artefact by
// its extension, any component of the path named like a skipped folder, or a
// file inside the running program's own folder.
bool should_skip_file(std::string_view path);

}  // namespace talvo
