#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/scan_records.h"
#include "platform/files/descriptor.h"
#include "platform/files/file_identity.h"

namespace talvo {

// What a walk left out by design (the listed name of each folder) or could
// not open, between two files it handed out.
struct WalkTally {
  std::vector<std::string> skipped_folders;
  std::uint64_t unopened_files = 0;
};

// A file the walk handed out, held open from the folder it was found in.
struct WalkedFile {
  std::uint64_t place = 0;        // its position in the walk, from 0
  std::string path;               // the walk's path, as bytes
  std::size_t below_root_at = 0;  // where the names below the root begin in `path`
  platform::Descriptor file;
  WalkTally unread_before;  // met after the file handed out before this one
};

// What a worker made of one walked file.
struct ReadOutcome {
  WalkTally unread_before;  // counted with this file, in walk order
  std::string path;
  std::size_t below_root_at = 0;
  bool read = false;  // false: it could not be read and is passed over
  std::uint64_t bytes = 0;
  bool over_cap = false;  // longer than the read cap: only its head was read
  platform::FileIdentity identity;
  std::optional<std::vector<Detection>> detections;  // none when matching failed
  bool memory_ran_out = false;                       // read, but not matched
  std::uint64_t unscanned_members = 0;
  std::string unscanned_reason;
};

}  // namespace talvo
