#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace talvo {

// One folder the cleaner may treat.
struct CandidateFolder {
  std::string path;     // bytes, as it is listed in the report
  bool system = false;  // a system row: any owner's files may go, the other rules hold

  bool operator==(const CandidateFolder&) const = default;
};

// The folders the cleaner may treat, in their order: TEMP and TMP when set
// (neither set: TMPDIR, else /tmp), then the user's cache folder
// (XDG_CACHE_HOME, else ~/.cache). With `system_rows`, also /var/tmp,
// /var/crash and /var/lib/systemd/coredump below the host's root folder.
std::vector<CandidateFolder> candidate_folders(bool system_rows);

}  // namespace talvo
