/*
 * Debounces file changes before they are scanned. The pump loop waits up to kReceiveWait for one
 * change and then takes whatever else is queued without waiting. It also takes the queue's
 * overflow backlog on each pass. add_waiting puts each change either in the pending map, keyed by
 * path, or in the backlog of folders. take_settled hands out paths that have been quiet long
 * enough, and the backlog goes to the rescan hook once it is due. The real hooks run inside
 * guarded, so one failing file or rescan is logged and the loop goes on.
 */
#include "realtime/event_pump.h"

#include <algorithm>

#include "logs/startup_log.h"
#include "realtime/changed_file.h"
#include "realtime/folder_rescan.h"
#include "realtime/scanned_files.h"
#include "realtime/settled_file.h"
#include "realtime/watch_events.h"

namespace talvo {
namespace {

// Moves every waiting path that lies in a kept folder into it.
void join_kept_folders(WaitingChanges& waiting) {
  // erase returns the next iterator, so the loop advances only in the else branch; the other
  // entries stay reachable while one is removed.
  for (auto it = waiting.pending.begin(); it != waiting.pending.end();) {
    if (waiting.backlog.covers(it->first)) {
      // Covered, so inside a watched folder: the add refuses nothing.
      (void)waiting.backlog.add(it->first, false, it->second.not_before);
      it = waiting.pending.erase(it);
    } else {
      ++it;
    }
  }
}

// When add refuses the path because it lies outside every watched folder, the change is dropped
// and the backlog is not touched. Otherwise the folder's arrival restarts the backlog's quiet
// time. Pending paths now inside the folder then join it, so none is handled alone and again by
// the rescan.
void keep_folder_of(WaitingChanges& waiting, const QueuedChange& change,
                    PumpClock::time_point now) {
  // Outside every watched folder there is nothing to read again.
  if (!waiting.backlog.add(change.path, change.whole_folder, change.not_before)) return;
  waiting.backlog.touch(now);
  join_kept_folders(waiting);
}

template <typename Body>
void guarded(const Body& body) {
  try {
    body();
  } catch (const std::exception& error) {
    log_startup(std::string("temps réel : ") + error.what());
  } catch (...) {
    log_startup("temps réel : échec inattendu");
  }
}

}  // namespace

// The order of the checks matters: a covered path must not also wait in the map, or it would be
// scanned twice.
void add_waiting(WaitingChanges& waiting, QueuedChange change, PumpClock::time_point now) {
  if (change.whole_folder) {
    keep_folder_of(waiting, change, now);
    return;
  }
  if (waiting.backlog.covers(change.path)) {
    // Covered, so inside a watched folder: the add refuses nothing.
    (void)waiting.backlog.add(change.path, false, change.not_before);
    waiting.backlog.touch(now);
    return;
  }
  if (const auto found = waiting.pending.find(change.path); found != waiting.pending.end()) {
    // Moving last restarts the quiet time: a path changed at 0 s and at 1 s settles at 2.2 s, not
    // at 1.2 s.
    found->second.last = now;
    found->second.not_before = std::min(found->second.not_before, change.not_before);
    return;
  }
  // With 2000 paths waiting, a 2001st new path leaves only its parent folder in the backlog.
  if (waiting.pending.size() < kPendingLimit) {
    waiting.pending.emplace(std::move(change.path), PendingChange{now, change.not_before});
    return;
  }
  keep_folder_of(waiting, change, now);
}

void add_waiting(WaitingChanges& waiting, FolderBacklog&& dropped, PumpClock::time_point now) {
  // The pump calls this on every pass. Without the check, each empty take would touch the backlog
  // and keep pushing back a rescan that is already due.
  if (dropped.empty()) return;
  waiting.backlog.absorb(std::move(dropped));
  waiting.backlog.touch(now);
  join_kept_folders(waiting);
}

std::vector<std::string> take_settled(PendingMap& pending, PumpClock::time_point now) {
  std::vector<std::string> settled;
  for (auto it = pending.begin(); it != pending.end();) {
    // duration_cast truncates to whole milliseconds; a path last changed at 0 settles once now
    // reaches 1200 ms.
    const auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(now - it->second.last);
    if (quiet >= kQuietTime) {
      settled.push_back(it->first);
      it = pending.erase(it);
    } else {
      ++it;
    }
  }
  return settled;
}

void realtime_event_pump(EventReceiver& receiver, std::shared_ptr<const WatchRoots> roots,
                         const PumpHooks& hooks) {
  WaitingChanges waiting{{}, FolderBacklog(std::move(roots))};
  for (;;) {
    // The wait is bounded, so the loop still wakes every 400 ms to release settled paths when no
    // change arrives; a timeout simply falls through.
    Received first = receiver.receive_for(kReceiveWait);
    if (first.kind == Received::Kind::closed) return;
    if (first.kind == Received::Kind::change) {
      add_waiting(waiting, std::move(first.change), hooks.now());
    }
    while (std::optional<QueuedChange> more = receiver.try_receive()) {
      add_waiting(waiting, std::move(*more), hooks.now());
    }
    add_waiting(waiting, receiver.take_backlog(), hooks.now());
    // Nothing is waiting, so there is nothing to settle or rescan.
    if (waiting.pending.empty() && waiting.backlog.empty()) continue;
    // Paths are handled one at a time on this thread; while a handler runs, no further changes are
    // received.
    for (const std::string& path : take_settled(waiting.pending, hooks.now())) hooks.handle(path);
    if (waiting.backlog.due(hooks.now(), kQuietTime, kLongestBacklogWait)) {
      hooks.rescan(waiting.backlog.take());
    }
  }
}

PumpHooks realtime_pump_hooks(std::shared_ptr<const WatchRoots> roots,
                              std::shared_ptr<RealtimeState> state, ScannedFiles& scanned,
                              DetectionQueue& detections) {
  PumpHooks hooks;
  // scanned and detections are captured by reference, so they must outlive every call of the
  // hooks.
  hooks.handle = [roots, state, &scanned, &detections](const std::string& path) {
    guarded([&] {
      if (std::optional<SettledFile> file = open_settled_file(*roots, path)) {
        handle_changed_file(state, std::move(*file), scanned, detections);
      }
    });
  };
  hooks.rescan = [state, &scanned, &detections,
                  data_folder = realtime_data_folder()](const FolderBacklog::Taken& taken) {
    guarded([&] { rescan_kept_folders(state, taken, data_folder, scanned, detections); });
  };
  return hooks;
}

void realtime_event_pump(EventReceiver receiver, std::shared_ptr<const WatchRoots> roots,
                         std::shared_ptr<RealtimeState> state) {
  // Both are declared before the hooks and the loop, so they outlive every hook call. detections
  // is destroyed after the loop returns.
  ScannedFiles scanned;
  DetectionQueue detections(state);
  const PumpHooks hooks = realtime_pump_hooks(roots, std::move(state), scanned, detections);
  realtime_event_pump(receiver, std::move(roots), hooks);
}

}  // namespace talvo
