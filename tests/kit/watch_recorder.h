#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/walk/folder_watch.h"

namespace talvo::test {

// Keeps every event and error a watcher delivers, for tests that wait on them.
class WatchRecorder {
 public:
  platform::WatchHandler handler() {
    return [this](const platform::WatchResult& result) {
      std::lock_guard lock(mutex_);
      if (result) {
        events_.push_back(*result);
      } else {
        errors_.push_back(result.error());
      }
      changed_.notify_all();
    };
  }

  // Waits until the condition holds over the events seen so far. The limit
  // only keeps a lost event from hanging the run.
  bool wait_for(const std::function<bool(const std::vector<platform::WatchEvent>&)>& done) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return done(events_); });
  }

  bool wait_for_path(platform::WatchEventKind kind, const std::string& path) {
    return wait_for([&](const auto& events) { return contains(events, kind, path); });
  }

  // Created or modified: a file written while its folder's watch is being
  // added is reported by the listing of that folder, as created.
  bool wait_for_change(const std::string& path) {
    return wait_for([&](const auto& events) {
      return contains(events, platform::WatchEventKind::create, path) ||
             contains(events, platform::WatchEventKind::modify, path);
    });
  }

  bool wait_for_error() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return !errors_.empty(); });
  }

  std::vector<platform::WatchEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

  static bool contains(const std::vector<platform::WatchEvent>& events,
                       platform::WatchEventKind kind, const std::string& path) {
    for (const auto& event : events) {
      if (event.kind != kind) continue;
      for (const auto& seen : event.paths) {
        if (seen == path) return true;
      }
    }
    return false;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<platform::WatchEvent> events_;
  std::vector<std::string> errors_;
};

}  // namespace talvo::test
