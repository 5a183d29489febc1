#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "engine/walked_file.h"

namespace talvo {

// The walked files waiting for a worker, in walk order.
class WorkQueue {
 public:
  // Moves the whole batch in; it is left empty.
  void push(std::vector<WalkedFile>& batch);
  // Waits for a file; none once the walk has ended and all are taken, or once closed.
  std::optional<WalkedFile> pop();
  void finish();
  void close();

 private:
  std::mutex mutex_;
  std::condition_variable waiting_;
  std::deque<WalkedFile> files_;
  bool finished_ = false;
  bool closed_ = false;
};

}  // namespace talvo
