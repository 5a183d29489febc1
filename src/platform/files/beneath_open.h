#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/descriptor.h"
#include "platform/files/file_identity.h"
#include "platform/files/file_opener.h"

namespace talvo::platform {

// A regular file reached below an open folder without following any link.
struct FileBeneath {
  Descriptor folder;  // the folder that holds its name
  std::string name;
  Descriptor file;  // open for reading
  // The start folder, then each folder on the way down to `folder`.
  std::vector<FileIdentity> folders;
};

// Opens `relative` (names joined by "/") below the open folder `start`: its
// folders with open_folder's `beneath` policy, the file with
// open_regular_file_at, so that a link at any depth, an empty name, "." or
// ".." fails and nothing outside `start` is ever reached, whatever was
// swapped on the way. Failures are errno values, as those two give them.
std::expected<FileBeneath, int> open_file_beneath(int start, std::string_view relative,
                                                  const RegularFileFlags& flags = {});

}  // namespace talvo::platform
