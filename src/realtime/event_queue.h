#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/files/file_times.h"
#include "realtime/folder_backlog.h"
#include "realtime/watch_roots.h"

namespace talvo {

inline constexpr std::size_t kQueuedChangeLimit = 4096;

// One change handed from the watcher to the pump.
struct QueuedChange {
  std::string path;
  platform::WallNanos not_before = 0;  // the change happened after this (0: unknown)
  bool whole_folder = false;           // every file below the folder is to be read again
};

struct EventQueueCore;

// A sending end of the change queue; copies are further sending ends. The
// queue closes when the last sending end is gone and nothing is left in it.
// It holds at most its limit of changes: past it, a change leaves only its
// folder in the queue's backlog, so that memory stays bounded and the change
// is still read again later.
class EventSender {
 public:
  explicit EventSender(std::shared_ptr<EventQueueCore> core);
  EventSender(const EventSender& other);
  EventSender& operator=(const EventSender&) = delete;
  EventSender(EventSender&& other) noexcept = default;
  EventSender& operator=(EventSender&&) = delete;
  ~EventSender();

  // False when the receiving end is gone: the change is dropped.
  bool send(QueuedChange change) const;

 private:
  std::shared_ptr<EventQueueCore> core_;
};

struct Received {
  enum class Kind { change, timeout, closed } kind = Kind::timeout;
  QueuedChange change;
};

// The one receiving end.
class EventReceiver {
 public:
  explicit EventReceiver(std::shared_ptr<EventQueueCore> core);
  EventReceiver(const EventReceiver&) = delete;
  EventReceiver& operator=(const EventReceiver&) = delete;
  EventReceiver(EventReceiver&& other) noexcept = default;
  EventReceiver& operator=(EventReceiver&&) = delete;
  ~EventReceiver();

  Received receive_for(std::chrono::milliseconds wait);
  // A change already waiting, without waiting further.
  std::optional<QueuedChange> try_receive();
  // The folders of the changes that found the queue full; the queue's own
  // backlog starts empty again.
  FolderBacklog take_backlog();

 private:
  std::shared_ptr<EventQueueCore> core_;
};

// `roots` place the folders of the changes that find the queue full.
std::pair<EventSender, EventReceiver> make_event_queue(std::shared_ptr<const WatchRoots> roots = {},
                                                       std::size_t limit = kQueuedChangeLimit);

}  // namespace talvo
