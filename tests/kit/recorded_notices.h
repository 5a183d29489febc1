#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "notices/notice_sink.h"

namespace talvo::test {

// Puts a sink that keeps every notice in place for the life of the object,
// then clears the sink. Notices may come from any thread.
class RecordedNotices {
 public:
  RecordedNotices() {
    set_notice_sink([log = log_](const Notice& notice) {
      std::lock_guard lock(log->mutex);
      log->notices.push_back(notice);
    });
  }
  RecordedNotices(const RecordedNotices&) = delete;
  RecordedNotices& operator=(const RecordedNotices&) = delete;
  ~RecordedNotices() { set_notice_sink({}); }

  std::vector<Notice> notices() const {
    std::lock_guard lock(log_->mutex);
    return log_->notices;
  }

 private:
  struct Log {
    std::mutex mutex;
    std::vector<Notice> notices;
  };
  // Shared with the sink, which may outlive the object on a thread that took
  // it just before the sink was cleared.
  std::shared_ptr<Log> log_ = std::make_shared<Log>();
};

}  // namespace talvo::test
