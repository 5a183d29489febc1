/*
 * Passes walked files from the walker to the workers under one mutex and condition variable. push
 * appends batches; pop blocks until a file is ready, finish is called or close is called. After
 * finish, workers drain what is queued; close drops the queue and wakes every waiter so it stops.
 */
#include "engine/work_queue.h"

#include <utility>

namespace talvo {

void WorkQueue::push(std::vector<WalkedFile>& batch) {
  if (batch.empty()) return;
  const bool several = batch.size() > 1;
  {
    const std::lock_guard lock(mutex_);
    // After close, the batch is not queued: its files are cleared with the batch.
    if (!closed_) {
      for (WalkedFile& file : batch) files_.push_back(std::move(file));
    }
  }
  batch.clear();
  // One file wakes one worker; a batch of several wakes all of them.
  if (several) {
    waiting_.notify_all();
  } else {
    waiting_.notify_one();
  }
}

std::optional<WalkedFile> WorkQueue::pop() {
  std::unique_lock lock(mutex_);
  waiting_.wait(lock, [&] { return closed_ || finished_ || !files_.empty(); });
  // Once closed, no file is handed out, even if files remain.
  if (closed_ || files_.empty()) return std::nullopt;
  WalkedFile file = std::move(files_.front());
  files_.pop_front();
  return file;
}

void WorkQueue::finish() {
  {
    const std::lock_guard lock(mutex_);
    finished_ = true;
  }
  waiting_.notify_all();
}

void WorkQueue::close() {
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
    files_.clear();
  }
  waiting_.notify_all();
}

}  // namespace talvo
