#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace talvo {

struct EventQueueCore;

// A sending end of the path queue; copies are further sending ends. The
// queue closes when the last sending end is gone and nothing is left in it.
class EventSender {
 public:
  explicit EventSender(std::shared_ptr<EventQueueCore> core);
  EventSender(const EventSender& other);
  EventSender& operator=(const EventSender&) = delete;
  EventSender(EventSender&& other) noexcept = default;
  EventSender& operator=(EventSender&&) = delete;
  ~EventSender();

  // False when the receiving end is gone: the path is dropped.
  bool send(std::string path) const;

 private:
  std::shared_ptr<EventQueueCore> core_;
};

struct Received {
  enum class Kind { path, timeout, closed } kind = Kind::timeout;
  std::string path;
};

// The one receiving end.
class EventReceiver {
 public:
  explicit EventReceiver(std::shared_ptr<EventQueueCore> core);
  EventReceiver(const EventReceiver&) = delete;
  EventReceiver& operator=(const EventReceiver&) = delete;
  EventReceiver(EventReceiver&& other) noexcept = default;
  EventReceiver& operator=(EventReceiver&&) = delete;
  ~EventReceiver();

  Received receive_for(std::chrono::milliseconds wait);
  // A path already waiting, without waiting further.
  std::optional<std::string> try_receive();

 private:
  std::shared_ptr<EventQueueCore> core_;
};

std::pair<EventSender, EventReceiver> make_event_queue();

}  // namespace talvo
