#pragma once

#include <cstddef>
#include <deque>
#include <unordered_map>

#include "platform/files/file_times.h"

namespace talvo {

inline constexpr std::size_t kScannedFileMemory = 65536;

// The files real-time protection scanned lately, each with the times it had
// then: a rescan passes over a file that has not changed since, so that a
// file met both on its own and in a folder read again is scanned once. It
// remembers the latest kScannedFileMemory files.
class ScannedFiles {
 public:
  void note(const platform::FileTimes& file);
  bool unchanged_since_scanned(const platform::FileTimes& file) const;

 private:
  struct Seen {
    platform::WallNanos modified = 0;
    platform::WallNanos changed = 0;
  };
  std::unordered_map<platform::FileIdentity, Seen, platform::FileIdentityHash> seen_;
  std::deque<platform::FileIdentity> order_;  // oldest first
};

}  // namespace talvo
