/*
 * Builds popup notices and their JSON form, and decides from the settings whether one may be
 * shown. build_notification makes a routine notice with no button, and set_notification_action
 * adds one.
 */
#include "shell/notification.h"

namespace talvo {

NotifyPayload build_notification(std::string_view kind, std::string_view title,
                                 std::string_view body) {
  return {std::string(kind), std::string(title), std::string(body), {}, {}, NoticeCause::routine};
}

NotifyPayload set_notification_action(NotifyPayload payload, std::string_view action,
                                      std::string_view action_label) {
  payload.action = std::string(action);
  payload.action_label = std::string(action_label);
  return payload;
}

bool notice_allowed(const Settings& settings, NoticeCause cause) {
  // A user_task notice passes even while notifications are off.
  return settings.notifications || cause == NoticeCause::user_task;
}

Json notify_payload_to_value(const NotifyPayload& payload) {
  Json value = Json::object();
  value["kind"] = payload.kind;
  value["title"] = payload.title;
  value["body"] = payload.body;
  value["action"] = payload.action;
  value["action_label"] = payload.action_label;
  return value;
}

}  // namespace talvo
