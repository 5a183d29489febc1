#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/walk/folder_walk.h"
#include "store/exclusion_matcher.h"

namespace talvo {

// True when a walk leaves the entry out and, for a folder, does not enter it:
// build, version-control, package-cache and recycle-bin folders, and
// excluded folders. Files and links are never left out here. A scan prepares
// its exclusions once and hands them in; without them the current ones are
// asked.
bool walk_filter(const platform::WalkEntry& entry);
bool walk_filter(const platform::WalkEntry& entry, const ExclusionMatcher& exclusions);

// The names of the folders that walks and real-time protection leave out by
// design, whatever their letter case, in lower case.
std::vector<std::string> skipped_folder_names();

// For a folder left out by design, its listed name in lower case ("build",
// "node_modules", ".git"); none for any other entry.
std::optional<std::string_view> skipped_folder_kind(const platform::WalkEntry& entry);

// True when a walked file is left out: an excluded path, a build artefact by
// its extension, any component of the path named like a skipped folder, or a
// file inside the running program's own folder.
bool should_skip_file(std::string_view path);
bool should_skip_file(std::string_view path, const ExclusionMatcher& exclusions);

}  // namespace talvo
