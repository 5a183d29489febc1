#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/descriptor.h"
#include "platform/tree_walk.h"

namespace talvo {

// True for a folder that is never cleaned, whatever the environment names:
// the root, a home folder or a folder above one, and the system's own trees
// (/usr, /etc, /var but its /var/tmp, ...). `resolved` is an absolute path
// with links resolved; `homes` are the home folders, resolved alike.
bool is_refused_folder(std::string_view resolved, std::span<const std::string> homes);

// HOME's folder and the account's own, links resolved.
std::vector<std::string> home_folders();

// Opens the folder that `path` names (links followed) for cleaning; nothing
// when it is no folder, when `path` is relative, or when the folder it leads
// to is refused.
std::optional<platform::Descriptor> open_folder_to_clean(std::string_view path);

// True for an entry the cleaners leave alone with all it holds: an excluded
// path, or a result folder of the program's elevated workers directly in the
// cleaned folder, which a worker still running needs (the cleaner's own
// worker cleans the folder its result goes to).
bool is_left_alone(const platform::TreeEntry& entry);

}  // namespace talvo
