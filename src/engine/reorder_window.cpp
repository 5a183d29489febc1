/*
 * Places are a running count, `admitted_`. Each outcome lands in slot place % size, and next reads
 * slot handed_ % size. Because at most `size` places are admitted and not yet handed out, no two
 * of them share a slot. One mutex guards everything: room_ wakes the waiting walk, and ready_
 * wakes the committer.
 */
#include "engine/reorder_window.h"

#include <utility>

namespace talvo {

std::optional<std::uint64_t> ReorderWindow::try_admit() {
  const std::lock_guard lock(mutex_);
  if (closed_ || full()) return std::nullopt;
  return admitted_++;
}

std::optional<std::uint64_t> ReorderWindow::admit() {
  std::unique_lock lock(mutex_);
  // Lets next notify room_ only when the walk is actually waiting.
  walk_waits_ = true;
  room_.wait(lock, [&] { return closed_ || !full(); });
  walk_waits_ = false;
  if (closed_) return std::nullopt;
  return admitted_++;
}

void ReorderWindow::walk_ended() {
  {
    const std::lock_guard lock(mutex_);
    walk_ended_ = true;
  }
  ready_.notify_all();
}

void ReorderWindow::put(std::uint64_t place, ReadOutcome outcome) {
  bool oldest = false;
  {
    const std::lock_guard lock(mutex_);
    if (closed_) return;
    slots_[place % slots_.size()] = std::move(outcome);
    // Example: with 16 slots and handed_ at 3, place 18 goes to slot 2 and wakes no one; only
    // place 3 notifies.
    oldest = place == handed_;
  }
  // Only the oldest outcome can let the committer go on.
  if (oldest) ready_.notify_one();
}

std::optional<ReadOutcome> ReorderWindow::next() {
  std::optional<ReadOutcome> outcome;
  bool wake_walk = false;
  {
    std::unique_lock lock(mutex_);
    std::optional<ReadOutcome>* slot = &slots_[handed_ % slots_.size()];
    ready_.wait(lock, [&] {
      // The third case ends the scan once the walk is over and every admitted file has gone out.
      return closed_ || slot->has_value() || (walk_ended_ && handed_ == admitted_);
    });
    // A closed window gives none even when the slot is filled.
    if (closed_ || !slot->has_value()) return std::nullopt;
    outcome = std::move(*slot);
    slot->reset();
    ++handed_;
    wake_walk = walk_waits_;
  }
  if (wake_walk) room_.notify_one();
  return outcome;
}

void ReorderWindow::close() {
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
  }
  room_.notify_all();
  ready_.notify_all();
}

}  // namespace talvo
