#pragma once

#include <filesystem>

namespace talvo::platform {

// True for the kernel's own file systems (proc, sysfs, devtmpfs, devpts,
// cgroup, debugfs, tracefs, ...): their files are views of kernel state, some
// never end or block when read, and none holds user data worth scanning.
// tmpfs is not one of them: it holds real files.
bool is_pseudo_file_system(int folder_handle);
bool is_pseudo_file_system(const std::filesystem::path& folder);

}  // namespace talvo::platform
