#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/descriptor.h"
#include "platform/files/file_identity.h"
#include "platform/files/file_times.h"
#include "platform/walk/found_file.h"
#include "realtime/watch_roots.h"

namespace talvo {

// A changed file whose turn has come, opened below its watched folder
// without following a link: what is sampled, scanned and quarantined is this
// file, wherever its path may lead by now.
struct SettledFile {
  std::string path;           // the whole path as bytes, for records and messages
  platform::FoundFile found;  // the watched folder, the names below it, the identity
  platform::Descriptor file;  // open for reading
  std::vector<platform::FileIdentity> folders;  // the watched folder down to the file's own
  platform::FileTimes times;
};

// The changed path opened below its watched folder when it is worth a scan
// (is_scannable_change); none when it lies outside every watched folder, is
// gone, or a link stands anywhere on its way.
std::optional<SettledFile> open_settled_file(const WatchRoots& roots, std::string_view path);

}  // namespace talvo
