#pragma once

#include <string>
#include <string_view>

#include "store/json_form.h"
#include "store/settings.h"

namespace talvo {

// Why a notice is offered. Routine events (protection at work, scans and
// drives, health and updates) give way to the `notifications` switch; the
// outcome of a task the user started and is waiting for does not.
enum class NoticeCause { routine, user_task };

// One notice of the popup. `action` and `action_label` are empty texts when the
// notice has no button.
struct NotifyPayload {
  std::string kind;
  std::string title;
  std::string body;
  std::string action;
  std::string action_label;
  NoticeCause cause = NoticeCause::routine;  // not part of the JSON form
};

// Whether the settings let a notice of that cause be shown.
bool notice_allowed(const Settings& settings, NoticeCause cause);

NotifyPayload build_notification(std::string_view kind, std::string_view title,
                                 std::string_view body);
NotifyPayload set_notification_action(NotifyPayload payload, std::string_view action,
                                      std::string_view action_label);

// The five keys, always all present, in field order.
Json notify_payload_to_value(const NotifyPayload& payload);

}  // namespace talvo
