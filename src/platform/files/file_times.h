#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/files/file_identity.h"

namespace talvo::platform {

// Nanoseconds since the Unix epoch, as file times are kept.
using WallNanos = std::int64_t;

// The wall clock. The host's reads the system's; a test that needs files of
// a given age puts its own in place with a ScopedStandIn, since no file's
// status-change time can be set back.
class WallClock {
 public:
  virtual ~WallClock() = default;
  static std::shared_ptr<WallClock> host();
  virtual WallNanos now() = 0;
};

// The clock in place now.
WallNanos wall_clock_now();

// What a file's inode says about it, read without following a link.
struct FileTimes {
  FileIdentity identity;
  bool regular = false;
  std::uint64_t size = 0;
  WallNanos modified = 0;  // content
  WallNanos changed = 0;   // content or inode (a rename, a new mode)
  WallNanos accessed = 0;  // last read, as far as the mount keeps it

  // A file written, renamed or moved in at or after `since`.
  bool changed_since(WallNanos since) const { return modified >= since || changed >= since; }
};

std::optional<FileTimes> times_of_open_file(int fd);
// The entry `name` of an open folder itself, a link as a link.
std::optional<FileTimes> times_in_folder(int folder, const char* name);

}  // namespace talvo::platform
