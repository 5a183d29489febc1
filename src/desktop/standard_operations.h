#pragma once

#include <memory>
#include <string>

#include "desktop/application.h"
#include "desktop/page_bridge.h"

namespace talvo::desktop {

struct AppInfo {
  std::string name;
  std::string version;
  std::string identifier;
};

// The framework operations that need no toolkit of their own: the
// application's names, the page's own events (sent to every window, like
// native events; listening is implicit, every window receives every event),
// and show, hide, focus and the state questions of the calling window.
void add_standard_operations(OperationTable& table, const AppInfo& info,
                             std::weak_ptr<Application> app);

// The system notification operations: the program shows its notices in its
// own popup, so permission is never granted and nothing else is offered.
void add_notification_operations(OperationTable& table);

// The text under `key` of a call's JSON object; none when absent or not text.
std::optional<std::string> text_argument(const PageCall& call, std::string_view key);
bool flag_argument(const PageCall& call, std::string_view key);
// The member under `key`, or null.
Json value_argument(const PageCall& call, std::string_view key);

}  // namespace talvo::desktop
