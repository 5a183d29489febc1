#include "realtime/detection_queue.h"

#include <system_error>
#include <utility>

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

void quarantine_result(const std::shared_ptr<RealtimeState>& state, const FileResult& result) {
  const Detection& first = result.detections.front();
  const std::string level(severity_label(first.severity));
  const std::string threat = threat_name(first);
  // An installed package's unchanged file stays: moving it would break the
  // system. It counts as found, not blocked.
  if (std::optional<std::string> kept = package_file_left_in_place(result.found)) {
    log_if_failed(history_log_unhandled_threat(threat, result.path, *kept));
    log_if_failed(stats_record_threats(0, 1));
    return;
  }
  // Taken only while it is still the file that was read, reached again below
  // its watched folder without following a link.
  if (auto added = quarantine_add_found(result.found, threat, level); !added) {
    log_startup("temps réel : " + added.error());
    return;
  }
  log_if_failed(history_log_threat(threat, result.path));
  log_if_failed(stats_record_threats(1, 0));
  {
    std::lock_guard lock(state->mutex);
    ++state->threats_caught;
  }
  offer_notice(blocked_threat_notice(
      "⚠️ Menace bloquée", fmt::format("{} : {} mis en quarantaine.", threat, result.path)));
}

void guarded_quarantine(const std::shared_ptr<RealtimeState>& state, const FileResult& result) {
  try {
    quarantine_result(state, result);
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
  guarded_quarantine(state_, result);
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
    FileResult result = std::move(waiting_.front());
    waiting_.pop_front();
    busy_ = true;
    lock.unlock();
    guarded_quarantine(state_, result);
    lock.lock();
    busy_ = false;
    changed_.notify_all();
  }
}

}  // namespace talvo
