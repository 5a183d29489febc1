#include "cleaner/held_set.h"

#include <algorithm>

namespace talvo {

HeldSet::HeldSet(std::optional<std::uint32_t> holders_of) : holders_of_(holders_of) {
  read();
}

void HeldSet::read() {
  read_at_ = platform::wall_clock_now();
  std::expected<platform::HeldFiles, std::string> held = platform::read_held_files(holders_of_);
  if (!held) {
    files_ = std::unexpected(std::move(held.error()));
    return;
  }
  files_ = std::move(held->files);
  for (const platform::UnreadableHolder& holder : held->unreadable) {
    unreadable_.insert(holder.pid);
    earliest_unreadable_ = std::min(earliest_unreadable_.value_or(holder.started), holder.started);
  }
}

bool HeldSet::holds(platform::FileIdentity identity) const {
  return files_ && files_->contains(identity);
}

bool HeldSet::holds_now(platform::FileIdentity identity) {
  const platform::WallNanos now = platform::wall_clock_now();
  if (now < read_at_ || now - read_at_ > kHeldSetAge) read();
  return holds(identity);
}

bool HeldSet::may_hold_unseen(platform::WallNanos latest) const {
  return earliest_unreadable_ && latest >= *earliest_unreadable_;
}

}  // namespace talvo
