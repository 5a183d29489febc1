#pragma once

#include <span>
#include <string>
#include <vector>

namespace talvo::platform {

// pkexec starts an elevated worker with root's own environment, in which HOME,
// the temporary folder and the XDG folders are root's. The few variables that
// say where the user's folders are (HOME, TEMP, TMP, TMPDIR, LOCALAPPDATA,
// XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME, WINDIR, PROGRAMDATA) travel
// as worker arguments instead, one "NAME=value" argument each.

// The arguments for the variables set in this process, in the order above.
std::vector<std::string> user_folder_arguments();

// The worker's side: when the arguments name any variable of the list, sets
// each to the value an argument gives it and unsets those that no argument
// names, so that the worker sees the user's folders and none of root's.
// Arguments that do not name a variable of the list are ignored; without any
// that does, the environment stays as it is.
void adopt_user_folder_arguments(std::span<const std::string> arguments);

}  // namespace talvo::platform
