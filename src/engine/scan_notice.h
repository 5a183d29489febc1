#pragma once

#include <functional>
#include <string>

#include "desktop/application.h"

namespace talvo {

// A start or end notice of a user scan, offered to the popup. The fields are
// those of the popup's notice; `action` and `action_label` are empty when the
// notice has no button.
struct ScanNotice {
  std::string kind;
  std::string title;
  std::string body;
  std::string action = {};
  std::string action_label = {};
  // The end of a scan the user started: it is shown even with routine
  // notices switched off.
  bool ends_user_task = false;

  bool operator==(const ScanNotice&) const = default;
};

// Who shows the notices: the start-up code connects the popup here. Until
// then, and when the handler is cleared, notices are dropped.
using ScanNoticeHandler = std::function<void(const desktop::AppHandle& app, const ScanNotice&)>;
void set_scan_notice_handler(ScanNoticeHandler handler);

// Hands the notice to the handler; never fails towards the caller.
void offer_scan_notice(const desktop::AppHandle& app, const ScanNotice& notice);

}  // namespace talvo
