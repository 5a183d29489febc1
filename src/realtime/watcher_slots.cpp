#include "realtime/watcher_slots.h"

#include <mutex>

namespace talvo {
namespace {

struct WatcherSlot {
  std::mutex mutex;
  std::unique_ptr<platform::FolderWatcher> watcher;
};

struct SenderSlot {
  std::mutex mutex;
  std::optional<EventSender> sender;
};

WatcherSlot& watcher_slot() {
  static WatcherSlot slot;
  return slot;
}

SenderSlot& sender_slot() {
  static SenderSlot slot;
  return slot;
}

}  // namespace

void put_watcher(std::unique_ptr<platform::FolderWatcher> watcher) {
  WatcherSlot& slot = watcher_slot();
  std::lock_guard lock(slot.mutex);
  slot.watcher = std::move(watcher);
}

void put_sender(std::optional<EventSender> sender) {
  SenderSlot& slot = sender_slot();
  std::lock_guard lock(slot.mutex);
  slot.sender.reset();
  if (sender) slot.sender.emplace(std::move(*sender));
}

WatchHealth current_watch_health() {
  WatcherSlot& slot = watcher_slot();
  std::lock_guard lock(slot.mutex);
  if (!slot.watcher) return {};
  return {slot.watcher->watched_root_count(), slot.watcher->watch_limit_reached()};
}

}  // namespace talvo
