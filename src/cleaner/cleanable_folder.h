#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/descriptor.h"
#include "platform/walk/tree_walk.h"
#include "store/exclusion_matcher.h"

namespace talvo {

// True for a folder that is never cleaned, whatever the environment names:
// the root, a home folder or a folder above one, and the system's own trees
// (/usr, /etc, /var but its /var/tmp, ...). `resolved` is an absolute path
// with links resolved; `homes` are the home folders, resolved alike.
bool is_refused_folder(std::string_view resolved, std::span<const std::string> homes);

// What one cleaning leaves alone, gathered once when it starts.
struct CleaningLimits {
  std::vector<std::string> homes;
  std::vector<std::string> own;
  ExclusionMatcher exclusions;
};
CleaningLimits cleaning_limits();

// A folder opened for cleaning.
struct CleanedFolder {
  platform::Descriptor handle;
  std::string path;       // as the environment gave it
  std::string real_path;  // where it is, links resolved
};

// Opens the folder that `path` names (links followed) for cleaning; nothing
// when it is no folder, when `path` is relative, when the folder it leads to
// is refused, or when it is one of the program's own folders or lies in one.
std::optional<CleanedFolder> open_folder_to_clean(std::string_view path,
                                                  const CleaningLimits& limits);

// True for an entry the cleaners leave alone with all it holds: an excluded
// path, a folder that is one of the program's own or holds one, a data folder
// of the program of any user, or a result
// folder of the program's elevated workers directly in the cleaned folder,
// which a worker still running needs (the cleaner's own worker cleans the
// folder its result goes to).
bool is_left_alone(const platform::TreeEntry& entry, const CleanedFolder& folder,
                   const CleaningLimits& limits);

}  // namespace talvo
