#pragma once

#include <initializer_list>
#include <string>
#include <vector>

namespace talvo {

// The folders the cleaner may treat, in their order, as paths (bytes):
// TEMP and TMP when set (neither set: TMPDIR, else /tmp), then the crash-dump,
// web-cache and report-archive folders of the user's data folder. With
// `system_rows`, also WINDIR's Temp and PROGRAMDATA's report queue and
// archive, each only when its variable is set: their default folders exist on
// Windows only.
std::vector<std::string> candidate_folders(bool system_rows);

// `base` and the parts joined by "/", none added after a base that ends with one.
std::string join_folder(std::string base, std::initializer_list<const char*> parts);

}  // namespace talvo
