#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/scan_records.h"
#include "realtime/realtime_state.h"

namespace talvo {

// The real-time detections, handled in order on a thread of their own: the
// package check (which may wait for the package index to be built), then the
// quarantine, the history, the statistics and a notice. Those that queue up
// meanwhile are handled as one batch: one change of the quarantine, one save
// of the history. The pump that finds them goes on scanning meanwhile.
class DetectionQueue {
 public:
  explicit DetectionQueue(std::shared_ptr<RealtimeState> state);
  DetectionQueue(const DetectionQueue&) = delete;
  DetectionQueue& operator=(const DetectionQueue&) = delete;
  // Handles what is still queued, then ends the thread.
  ~DetectionQueue();

  // Queues one infected file; handled at once on the caller's thread when no
  // thread can be started.
  void add(FileResult result);
  // Waits until every detection added so far is handled.
  void drain();

 private:
  void run();

  std::shared_ptr<RealtimeState> state_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<FileResult> waiting_;
  bool busy_ = false;
  bool closing_ = false;
  std::thread thread_;
};

}  // namespace talvo
