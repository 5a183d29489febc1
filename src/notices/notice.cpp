/*
 * Builds notices, adds their button, decides by cause whether the settings allow one, and turns a
 * notice into the popup's JSON. Both threat builders set tell_pages, so pages hear of the threat
 * too. cause and tell_pages never reach the JSON.
 */
#include "notices/notice.h"

namespace talvo {

Notice build_notice(std::string_view kind, std::string_view title, std::string_view body) {
  return {.kind = std::string(kind), .title = std::string(title), .body = std::string(body)};
}

Notice set_notice_action(Notice notice, std::string_view action, std::string_view action_label) {
  notice.action = std::string(action);
  notice.action_label = std::string(action_label);
  return notice;
}

Notice blocked_threat_notice(std::string_view title, std::string_view body) {
  // The button's action is "open" with label "Ouvrir".
  Notice notice = set_notice_action(build_notice("threat", title, body), "open", "Ouvrir");
  notice.tell_pages = true;
  return notice;
}

Notice unhandled_threat_notice(std::string_view title, std::string_view body) {
  Notice notice = build_notice("threat", title, body);
  notice.tell_pages = true;
  return notice;
}

bool notice_allowed(const Settings& settings, NoticeCause cause) {
  // A user task's outcome is shown even with notifications switched off. Routine notices need the
  // switch on.
  return settings.notifications || cause == NoticeCause::user_task;
}

Json notice_to_value(const Notice& notice) {
  Json value = Json::object();
  value["kind"] = notice.kind;
  value["title"] = notice.title;
  value["body"] = notice.body;
  value["action"] = notice.action;
  value["action_label"] = notice.action_label;
  return value;
}

}  // namespace talvo
