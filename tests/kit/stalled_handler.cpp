/*
 * A one-shot gate between a watcher thread and the test, kept under one mutex and condition
 * variable, plus a reader of the kernel's inotify queue limit.
 */
#include "kit/stalled_handler.h"

#include <string>

#include "kit/temp_folder.h"
#include "platform/proc/proc_text.h"

namespace talvo::test {

void StalledHandler::arm() {
  std::lock_guard lock(mutex_);
  armed_ = true;
}

void StalledHandler::hold_here() {
  std::unique_lock lock(mutex_);
  // Only the first call once armed stalls; calls before arming, and every later one, return at
  // once.
  if (!armed_ || stalled_) return;
  stalled_ = true;
  changed_.notify_all();
  changed_.wait(lock, [&] { return released_; });
}

void StalledHandler::wait_until_stalled() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return stalled_; });
}

void StalledHandler::release() {
  std::lock_guard lock(mutex_);
  released_ = true;
  changed_.notify_all();
}

std::optional<std::size_t> kernel_queue_length() {
  const std::string text = read_file("/proc/sys/fs/inotify/max_queued_events");
  return platform::whole_number<std::size_t>(platform::trim_blanks(text));
}

}  // namespace talvo::test
