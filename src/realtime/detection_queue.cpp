#include "realtime/detection_queue.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "engine/detections.h"
#include "engine/package_files.h"
#include "engine/severity.h"
#include "logs/startup_log.h"
#include "notices/notice_sink.h"
#include "quarantine/quarantine_store.h"
#include "store/history.h"
#include "store/stats.h"

namespace talvo {
namespace {

// At most this many detections are handled as one batch: each holds its
// file and folder open until the batch is done.
constexpr std::size_t kDetectionBatchLimit = 64;

// What the user is told of a threat that could not be put into quarantine.
std::string not_blocked_text(std::string_view threat, std::string_view path,
                             std::string_view reason) {
  return fmt::format("{} : {} non mis en quarantaine. {}{}", threat, path, reason,
                     reason.ends_with('.') ? "" : ".");
}

// The files of a batch go into quarantine in one change of the store, and
// their history in one save, in the order they came: a flood costs a few
// rewrites of each file, not one per detection. A file that stays where it is
// (an installed package's own, or one the quarantine could not take) is
// recorded as found, not blocked, with the reason; the user is told of one
// the quarantine could not take. A file replaced since the scan is not the
// one found: the scan of the new one judges it.
void quarantine_results(const std::shared_ptr<RealtimeState>& state,
                        const std::vector<FileResult>& results) {
  std::vector<std::string> threats;
  std::vector<std::optional<std::string>> left_in_place;
  std::vector<FoundThreat> found;
  for (const FileResult& result : results) {
    const Detection& first = result.detections.front();
    threats.push_back(threat_name(first));
    // An installed package's unchanged file stays: moving it would break the
    // system. It counts as found, not blocked.
    left_in_place.push_back(package_file_left_in_place(result.found));
    // Taken only while it is still the file that was read, reached again
    // below its watched folder without following a link.
    if (!left_in_place.back()) {
      found.push_back({result.found, threats.back(), std::string(severity_label(first.severity))});
    }
  }
  const auto added = quarantine_add_all_found(found);

  std::vector<HistoryEvent> events;
  std::vector<Notice> notices;
  std::uint64_t blocked = 0;
  std::uint64_t unhandled = 0;
  auto answer = added.begin();
  for (std::size_t i = 0; i < results.size(); ++i) {
    const std::string& path = results[i].path;
    std::optional<std::string> kept = left_in_place[i];
    if (!kept) {
      const auto& entry = *answer++;
      if (entry) {
        events.push_back(threat_event(threats[i], path));
        notices.push_back(
            blocked_threat_notice("⚠️ Menace bloquée",
                                  fmt::format("{} : {} mis en quarantaine.", threats[i], path)));
        ++blocked;
        continue;
      }
      // Another file now stands at the name: its own event brings it here.
      if (changed_since_scan(entry.error(), results[i].found)) continue;
      kept = entry.error();
      notices.push_back(unhandled_threat_notice("⚠️ Menace détectée",
                                                not_blocked_text(threats[i], path, *kept)));
    }
    events.push_back(unhandled_threat_event(threats[i], path, *kept));
    ++unhandled;
  }
  log_if_failed(history_add_all(std::move(events)));
  log_if_failed(stats_record_threats(blocked, unhandled));
  {
    std::lock_guard lock(state->mutex);
    state->threats_caught += blocked;
  }
  for (const Notice& notice : notices) offer_notice(notice);
}

void guarded_quarantine(const std::shared_ptr<RealtimeState>& state,
                        const std::vector<FileResult>& results) {
  try {
    quarantine_results(state, results);
  } catch (const std::exception& error) {
    log_startup(std::string("temps réel : ") + error.what());
  } catch (...) {
    log_startup("temps réel : échec inattendu");
  }
}

}  // namespace

DetectionQueue::DetectionQueue(std::shared_ptr<RealtimeState> state) : state_(std::move(state)) {}

DetectionQueue::~DetectionQueue() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void DetectionQueue::add(FileResult result) {
  {
    std::lock_guard lock(mutex_);
    if (!thread_.joinable()) {
      try {
        thread_ = std::thread([this] { run(); });
      } catch (const std::system_error& error) {
        log_startup(std::string("temps réel : détections traitées sur place (") + error.what() +
                    ")");
      }
    }
    if (thread_.joinable()) {
      waiting_.push_back(std::move(result));
      changed_.notify_all();
      return;
    }
  }
  guarded_quarantine(state_, {std::move(result)});
}

void DetectionQueue::drain() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return waiting_.empty() && !busy_; });
}

void DetectionQueue::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return closing_ || !waiting_.empty(); });
    if (waiting_.empty()) return;
    // What came meanwhile is handled together.
    std::vector<FileResult> batch;
    while (!waiting_.empty() && batch.size() < kDetectionBatchLimit) {
      batch.push_back(std::move(waiting_.front()));
      waiting_.pop_front();
    }
    busy_ = true;
    lock.unlock();
    guarded_quarantine(state_, batch);
    lock.lock();
    busy_ = false;
    changed_.notify_all();
  }
}

}  // namespace talvo
