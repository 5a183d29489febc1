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

}  // namespace talvo
