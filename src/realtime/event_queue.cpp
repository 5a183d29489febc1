#include "realtime/event_queue.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace talvo {

struct EventQueueCore {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::string> paths;
  std::size_t senders = 0;
  bool receiver_alive = true;
};

EventSender::EventSender(std::shared_ptr<EventQueueCore> core) : core_(std::move(core)) {
  std::lock_guard lock(core_->mutex);
  ++core_->senders;
}

EventSender::EventSender(const EventSender& other) : EventSender(other.core_) {}

EventSender::~EventSender() {
  if (!core_) return;  // moved from
  std::lock_guard lock(core_->mutex);
  if (--core_->senders == 0) core_->changed.notify_all();
}

bool EventSender::send(std::string path) const {
  std::lock_guard lock(core_->mutex);
  if (!core_->receiver_alive) return false;
  core_->paths.push_back(std::move(path));
  core_->changed.notify_one();
  return true;
}

EventReceiver::EventReceiver(std::shared_ptr<EventQueueCore> core) : core_(std::move(core)) {}

EventReceiver::~EventReceiver() {
  if (!core_) return;
  std::lock_guard lock(core_->mutex);
  core_->receiver_alive = false;
  core_->paths.clear();
}

Received EventReceiver::receive_for(std::chrono::milliseconds wait) {
  std::unique_lock lock(core_->mutex);
  core_->changed.wait_for(lock, wait, [&] { return !core_->paths.empty() || core_->senders == 0; });
  if (!core_->paths.empty()) {
    Received received{Received::Kind::path, std::move(core_->paths.front())};
    core_->paths.pop_front();
    return received;
  }
  if (core_->senders == 0) return {Received::Kind::closed, {}};
  return {Received::Kind::timeout, {}};
}

std::optional<std::string> EventReceiver::try_receive() {
  std::lock_guard lock(core_->mutex);
  if (core_->paths.empty()) return std::nullopt;
  std::string path = std::move(core_->paths.front());
  core_->paths.pop_front();
  return path;
}

std::pair<EventSender, EventReceiver> make_event_queue() {
  auto core = std::make_shared<EventQueueCore>();
  return {EventSender(core), EventReceiver(core)};
}

}  // namespace talvo
