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

// What happened, as the popup tells it. `action` and `action_label` are empty
// texts when the notice has no button.
struct Notice {
  std::string kind;
  std::string title;
  std::string body;
  std::string action = {};
  std::string action_label = {};
  NoticeCause cause = NoticeCause::routine;  // not part of the JSON form
  // A threat that protection blocked: every page hears of it as well, since
  // the popup stays away while the user looks. Not part of the JSON form.
  bool tell_pages = false;

  bool operator==(const Notice&) const = default;
};

// Whether the settings let a notice of that cause be shown.
bool notice_allowed(const Settings& settings, NoticeCause cause);

Notice build_notice(std::string_view kind, std::string_view title, std::string_view body);
Notice set_notice_action(Notice notice, std::string_view action, std::string_view action_label);

// A threat that real-time protection blocked: the button "Ouvrir" shows the
// quarantine, and the pages are told too.
Notice blocked_threat_notice(std::string_view title, std::string_view body);

// A threat that real-time protection found but could not block: no button,
// since the quarantine does not hold it; the pages are told too.
Notice unhandled_threat_notice(std::string_view title, std::string_view body);

// The five keys, always all present, in field order: the popup's payload.
Json notice_to_value(const Notice& notice);

}  // namespace talvo
