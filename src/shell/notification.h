#pragma once

#include <string>
#include <string_view>

#include "store/json_form.h"

namespace talvo {

// One notice of the popup. `action` and `action_label` are empty texts when the
// notice has no button.
struct NotifyPayload {
  std::string kind;
  std::string title;
  std::string body;
  std::string action;
  std::string action_label;
};

NotifyPayload build_notification(std::string_view kind, std::string_view title,
                                 std::string_view body);
NotifyPayload set_notification_action(NotifyPayload payload, std::string_view action,
                                      std::string_view action_label);

// The five keys, always all present, in field order.
Json notify_payload_to_value(const NotifyPayload& payload);

}  // namespace talvo
