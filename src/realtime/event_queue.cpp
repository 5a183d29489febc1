/*
 * A bounded queue of changes with many senders and one receiver, all sharing one EventQueueCore
 * under one mutex. Each sender adds itself to a count, and the last one to go wakes the receiver
 * so it can report the queue closed. Past the limit, a sent change only leaves its folder in the
 * core's backlog, which the receiver takes separately.
 */
#include "realtime/event_queue.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace talvo {

struct EventQueueCore {
  EventQueueCore(std::shared_ptr<const WatchRoots> watched, std::size_t most)
      : roots(watched), limit(most), backlog(std::move(watched)) {}

  // Kept apart from the backlog so take_backlog can build a fresh, empty backlog over the same
  // roots.
  std::shared_ptr<const WatchRoots> roots;
  std::size_t limit;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<QueuedChange> changes;
  FolderBacklog backlog;
  std::size_t senders = 0;
  bool receiver_alive = true;
};

EventSender::EventSender(std::shared_ptr<EventQueueCore> core) : core_(std::move(core)) {
  std::lock_guard lock(core_->mutex);
  // Copies go through this constructor too, so every live sender is counted.
  ++core_->senders;
}

EventSender::EventSender(const EventSender& other) : EventSender(other.core_) {}

EventSender::~EventSender() {
  if (!core_) return;  // moved from
  std::lock_guard lock(core_->mutex);
  // notify_all lets a receiver in wait_for see senders at zero at once, instead of waiting out its
  // timeout.
  if (--core_->senders == 0) core_->changed.notify_all();
}

bool EventSender::send(QueuedChange change) const {
  std::lock_guard lock(core_->mutex);
  if (!core_->receiver_alive) return false;
  // With the default limit, once 4096 changes are waiting, the next one is folded into the
  // backlog; send still returns true and still wakes the receiver.
  if (core_->changes.size() >= core_->limit) {
    // Refused only outside the watched folders, where nothing is read again.
    (void)core_->backlog.add(change.path, change.whole_folder, change.not_before);
  } else {
    core_->changes.push_back(std::move(change));
  }
  core_->changed.notify_one();
  return true;
}

EventReceiver::EventReceiver(std::shared_ptr<EventQueueCore> core) : core_(std::move(core)) {}

EventReceiver::~EventReceiver() {
  if (!core_) return;
  std::lock_guard lock(core_->mutex);
  // From now on send returns false.
  core_->receiver_alive = false;
  core_->changes.clear();
  // Emptied: nothing reads the kept folders any more.
  (void)core_->backlog.take();
}

Received EventReceiver::receive_for(std::chrono::milliseconds wait) {
  std::unique_lock lock(core_->mutex);
  // The predicate is checked again after every wakeup, so a spurious one changes nothing.
  core_->changed.wait_for(lock, wait,
                          [&] { return !core_->changes.empty() || core_->senders == 0; });
  // Changes are given out before closed, so the queue empties first even after its last sender is
  // gone.
  if (!core_->changes.empty()) {
    Received received{Received::Kind::change, std::move(core_->changes.front())};
    core_->changes.pop_front();
    return received;
  }
  if (core_->senders == 0) return {Received::Kind::closed, {}};
  return {Received::Kind::timeout, {}};
}

std::optional<QueuedChange> EventReceiver::try_receive() {
  std::lock_guard lock(core_->mutex);
  if (core_->changes.empty()) return std::nullopt;
  QueuedChange change = std::move(core_->changes.front());
  core_->changes.pop_front();
  return change;
}

FolderBacklog EventReceiver::take_backlog() {
  std::lock_guard lock(core_->mutex);
  FolderBacklog taken(core_->roots);
  std::swap(taken, core_->backlog);
  return taken;
}

std::pair<EventSender, EventReceiver> make_event_queue(std::shared_ptr<const WatchRoots> roots,
                                                       std::size_t limit) {
  auto core = std::make_shared<EventQueueCore>(std::move(roots), limit);
  return {EventSender(core), EventReceiver(core)};
}

}  // namespace talvo
