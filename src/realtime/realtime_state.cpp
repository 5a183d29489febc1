#include "realtime/realtime_state.h"

#include "platform/base/unicode.h"
#include "realtime/watcher_slots.h"

namespace talvo {

std::shared_ptr<RealtimeState> realtime_state() {
  static const std::shared_ptr<RealtimeState> state = std::make_shared<RealtimeState>();
  return state;
}

RealtimeStatus realtime_status_snapshot() {
  // The watcher is asked before the state lock is taken: no lock is held
  // while another is taken.
  const WatchHealth health = current_watch_health();
  const std::shared_ptr<RealtimeState> state = realtime_state();
  std::lock_guard lock(state->mutex);
  return {.active = state->active && health.watched_roots > 0,
          .watched = state->watched,
          .files_checked = state->files_checked,
          .threats_caught = state->threats_caught,
          .ransomware_alerts = state->ransomware_alerts,
          .last_event = state->last_event,
          .watch_limit_reached = health.limit_reached,
          .stop_reason = state->stop_reason};
}

Json realtime_status_to_json(const RealtimeStatus& status) {
  Json watched = Json::array();
  for (const std::string& folder : status.watched) {
    watched.push_back(platform::replace_invalid_utf8(folder));
  }
  Json json = Json::object();
  json["active"] = status.active;
  json["watched"] = std::move(watched);
  json["files_checked"] = status.files_checked;
  json["threats_caught"] = status.threats_caught;
  json["ransomware_alerts"] = status.ransomware_alerts;
  json["last_event"] = platform::replace_invalid_utf8(status.last_event);
  json["watch_limit_reached"] = status.watch_limit_reached;
  json["stop_reason"] = platform::replace_invalid_utf8(status.stop_reason);
  return json;
}

}  // namespace talvo
