/*
 * Keeps a snapshot of the files that processes hold, and holds_now reads it again lazily once it
 * has aged past kept_for_. read stamps the wall time and times itself on the steady clock to
 * stretch the keep period. It also adds the holders it could not read to a set that persists
 * across reads.
 */
#include "cleaner/held_set.h"

#include <algorithm>
#include <chrono>

namespace talvo {

HeldSet::HeldSet(std::optional<std::uint32_t> holders_of) : holders_of_(holders_of) {
  read();
}

void HeldSet::read() {
  read_at_ = platform::wall_clock_now();
  // The read's own length on the steady clock: the wall clock may jump.
  const auto started = std::chrono::steady_clock::now();
  std::expected<platform::HeldFiles, std::string> held = platform::read_held_files(holders_of_);
  const platform::WallNanos read_for = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                           std::chrono::steady_clock::now() - started)
                                           .count();
  // Example: a read that takes 0.5 s keeps the set for max(1 s, 0.5 s × 4) = 2 s.
  kept_for_ = std::max(kHeldSetAge, read_for * kHeldSetReadsPerAge);
  if (!held) {
    files_ = std::unexpected(std::move(held.error()));
    return;
  }
  files_ = std::move(held->files);
  for (const platform::UnreadableHolder& holder : held->unreadable) {
    // unreadable_ and earliest_unreadable_ are never cleared, so across reads the count only grows
    // and the earliest start only moves earlier.
    unreadable_.insert(holder.pid);
    earliest_unreadable_ = std::min(earliest_unreadable_.value_or(holder.started), holder.started);
  }
}

bool HeldSet::holds(platform::FileIdentity identity) const {
  return files_ && files_->contains(identity);
}

bool HeldSet::holds_now(platform::FileIdentity identity) {
  const platform::WallNanos now = platform::wall_clock_now();
  // A now earlier than read_at_ means the wall clock went back, and the age cannot be trusted
  // then.
  if (now < read_at_ || now - read_at_ > kept_for_) read();
  return holds(identity);
}

bool HeldSet::may_hold_unseen(platform::WallNanos latest) const {
  return earliest_unreadable_ && latest >= *earliest_unreadable_;
}

}  // namespace talvo
