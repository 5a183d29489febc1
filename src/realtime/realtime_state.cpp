/*
 * Keeps the one RealtimeState shared by the whole program and turns it into the status the page is
 * shown. realtime_status_snapshot asks the watcher's health first, copies the fields under the
 * state lock, and adds the excluded folders after the lock is released. realtime_status_to_json
 * then writes that status, with every path and text made valid UTF-8 for display.
 */
#include "realtime/realtime_state.h"

#include "platform/base/unicode.h"
#include "realtime/watcher_slots.h"
#include "store/exclusion_matcher.h"

namespace talvo {

std::shared_ptr<RealtimeState> realtime_state() {
  // A function-local static is created once, even when first called from several threads. Every
  // caller shares this one record, so a pump thread holding its copy keeps it alive.
  static const std::shared_ptr<RealtimeState> state = std::make_shared<RealtimeState>();
  return state;
}

namespace {

// Keeps the watched order, and uses the exclusions as they stand at this call. A change of
// exclusions therefore shows in the next status without a restart.
std::vector<std::string> excluded_folders(const std::vector<std::string>& watched) {
  const ExclusionMatcher exclusions = current_exclusion_matcher();
  std::vector<std::string> excluded;
  for (const std::string& folder : watched) {
    if (exclusions.excludes(folder)) excluded.push_back(folder);
  }
  return excluded;
}

Json display_texts(const std::vector<std::string>& paths) {
  Json texts = Json::array();
  for (const std::string& path : paths) texts.push_back(platform::replace_invalid_utf8(path));
  return texts;
}

}  // namespace

RealtimeStatus realtime_status_snapshot() {
  // The watcher and the exclusions are asked before the state lock is
  // taken: no lock is held while another is taken.
  const WatchHealth health = current_watch_health();
  const std::shared_ptr<RealtimeState> state = realtime_state();
  RealtimeStatus status;
  {
    std::lock_guard lock(state->mutex);
    // Shows as active only while the state says so and the watcher also reports at least one
    // watched root; either one alone is not enough.
    status = {.active = state->active && health.watched_roots > 0,
              .watched = state->watched,
              .files_checked = state->files_checked,
              .threats_caught = state->threats_caught,
              .ransomware_alerts = state->ransomware_alerts,
              .last_event = state->last_event,
              .watch_limit_reached = health.limit_reached,
              .stop_reason = state->stop_reason};
  }
  // Done after the lock is released, since it reads the exclusions.
  status.excluded = excluded_folders(status.watched);
  return status;
}

Json realtime_status_to_json(const RealtimeStatus& status) {
  Json json = Json::object();
  json["active"] = status.active;
  json["watched"] = display_texts(status.watched);
  json["files_checked"] = status.files_checked;
  json["threats_caught"] = status.threats_caught;
  json["ransomware_alerts"] = status.ransomware_alerts;
  json["last_event"] = platform::replace_invalid_utf8(status.last_event);
  json["watch_limit_reached"] = status.watch_limit_reached;
  json["stop_reason"] = platform::replace_invalid_utf8(status.stop_reason);
  json["excluded"] = display_texts(status.excluded);
  return json;
}

}  // namespace talvo
