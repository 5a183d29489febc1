#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include "platform/folder_watch.h"
#include "realtime/event_queue.h"

namespace talvo {

// The running folder watcher and the kept sending end of its queue, each in
// a process-wide slot behind its own lock. Whatever a put replaces is dropped
// under that lock; an empty put empties the slot.
void put_watcher(std::unique_ptr<platform::FolderWatcher> watcher);
void put_sender(std::optional<EventSender> sender);

struct WatchHealth {
  std::size_t watched_roots = 0;
  bool limit_reached = false;
};
// What the watcher in the slot covers now; zero when there is none.
WatchHealth current_watch_health();

}  // namespace talvo
