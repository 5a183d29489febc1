#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/descriptor.h"
#include "platform/files/file_identity.h"

namespace talvo::platform {

// A regular file reached below an open folder without following any link.
struct FileBeneath {
  Descriptor folder;  // the folder that holds its name
  std::string name;
  Descriptor file;  // open for reading
  // The start folder, then each folder on the way down to `folder`.
  std::vector<FileIdentity> folders;
};

// Opens `relative` (names joined by "/") below the open folder `start`, one
// name at a time and each step from the handle of the one before: a link at
// any depth, an empty name, "." or ".." fails, so nothing outside `start` is
// ever reached, whatever was swapped on the way. Only a regular file is
// opened (without blocking); anything else fails too. Failures are errno
// values: ELOOP where a link stands in a folder's place, ENOTDIR where a file does.
std::expected<FileBeneath, int> open_file_beneath(int start, std::string_view relative);

// The same for a folder; an empty `relative` is `start` itself.
std::expected<Descriptor, int> open_folder_beneath(int start, std::string_view relative);

}  // namespace talvo::platform
