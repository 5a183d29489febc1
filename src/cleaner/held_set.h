#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <string>

#include "platform/files/file_identity.h"
#include "platform/files/file_times.h"
#include "platform/proc/held_files.h"

namespace talvo {

// A held set read longer ago than this is read again before a deletion.
inline constexpr platform::WallNanos kHeldSetAge = 1'000'000'000;
// On a busy machine one read may take longer than kHeldSetAge: the set is
// then kept for this many times its last read's length, so that a clean
// spends at most about a fifth of its time reading what processes hold.
inline constexpr platform::WallNanos kHeldSetReadsPerAge = 4;

// What processes hold, as one clean sees it: read when the clean starts and
// again before a deletion once it is older than kHeldSetAge on the wall
// clock (or its last read's length times kHeldSetReadsPerAge, when longer;
// or the clock went back), so that a file opened meanwhile stays.
class HeldSet {
 public:
  // `holders_of`: whose programs count when their files cannot be read
  // (none: everyone's, for a clean that may read every process).
  explicit HeldSet(std::optional<std::uint32_t> holders_of);

  // False while it could not be read: then nothing may go.
  bool known() const { return files_.has_value(); }
  // Why it could not be read, as the last read said; only while not known.
  const std::string& failure() const { return files_.error(); }
  // Held by some process, as last read.
  bool holds(platform::FileIdentity identity) const;
  // The same, read again first when it is too old.
  bool holds_now(platform::FileIdentity identity);
  // True when `latest` (a file's latest time) lies after the start of a
  // program whose open files could not be read: it may hold that file.
  bool may_hold_unseen(platform::WallNanos latest) const;
  // The programs met so far whose open files could not be read.
  std::uint64_t unreadable_programs() const { return unreadable_.size(); }

 private:
  void read();

  std::optional<std::uint32_t> holders_of_;
  std::expected<platform::FileIdentitySet, std::string> files_;
  platform::WallNanos read_at_ = 0;
  platform::WallNanos kept_for_ = kHeldSetAge;
  std::optional<platform::WallNanos> earliest_unreadable_;
  std::set<std::uint32_t> unreadable_;
};

}  // namespace talvo
