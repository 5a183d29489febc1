#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/files/file_times.h"
#include "realtime/detection_queue.h"
#include "realtime/event_queue.h"
#include "realtime/folder_backlog.h"
#include "realtime/realtime_state.h"
#include "realtime/scanned_files.h"
#include "realtime/watch_roots.h"

namespace talvo {

using PumpClock = std::chrono::steady_clock;
inline constexpr std::chrono::milliseconds kReceiveWait{400};
inline constexpr std::chrono::milliseconds kQuietTime{1200};
inline constexpr std::size_t kPendingLimit = 2000;
// Folders kept for a rescan are read at the latest this long after their
// first change, even while changes keep coming.
inline constexpr std::chrono::seconds kLongestBacklogWait{10};

struct PendingChange {
  PumpClock::time_point last;          // the last change received for the path
  platform::WallNanos not_before = 0;  // its first change happened after this
};
// Path → its waiting change.
using PendingMap = std::unordered_map<std::string, PendingChange>;

// Every change waiting for its turn: at most kPendingLimit paths, each until
// it has been quiet for the quiet time, and the folders of whatever found no
// room, to be read again as a whole.
struct WaitingChanges {
  PendingMap pending;
  FolderBacklog backlog;
};

// Takes in one change. A change within a kept folder joins that folder; a
// path already waiting waits again; a new one waits while there is room.
// Past the limit its folder is kept instead, and every path waiting within
// the kept folders joins them, so that nothing is scanned twice.
void add_waiting(WaitingChanges& waiting, QueuedChange change, PumpClock::time_point now);

// Takes over the folders of the changes that found the queue full.
void add_waiting(WaitingChanges& waiting, FolderBacklog&& dropped, PumpClock::time_point now);

// Takes out of the map every path quiet for the whole quiet time, in no order.
std::vector<std::string> take_settled(PendingMap& pending, PumpClock::time_point now);

struct PumpHooks {
  std::function<PumpClock::time_point()> now = [] { return PumpClock::now(); };
  // One settled path: opened, checked, scanned.
  std::function<void(const std::string&)> handle;
  // The kept folders, read again for the files changed since their time.
  std::function<void(FolderBacklog::Taken)> rescan;
};

// The real pump's hooks: a settled path is opened below its watched folder
// and handled; kept folders are read again. `scanned` and `detections` are
// the pump's own.
PumpHooks realtime_pump_hooks(std::shared_ptr<const WatchRoots> roots,
                              std::shared_ptr<RealtimeState> state, ScannedFiles& scanned,
                              DetectionQueue& detections);

// Debounces the queue's changes and hands each settled path to the handler,
// one at a time, and the kept folders to the rescan once the storm has
// calmed down (or has lasted too long), until the queue closes.
void realtime_event_pump(EventReceiver receiver, std::shared_ptr<const WatchRoots> roots,
                         std::shared_ptr<RealtimeState> state);
void realtime_event_pump(EventReceiver& receiver, std::shared_ptr<const WatchRoots> roots,
                         const PumpHooks& hooks);

}  // namespace talvo
