#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "desktop/application.h"
#include "desktop/window_config.h"
#include "notices/notice.h"
#include "notices/notice_sink.h"
#include "shell/running_protection.h"

namespace talvo {

// The popup, created hidden when it does not exist yet: on the first notice,
// so that no second web page runs before one is needed.
std::expected<std::shared_ptr<desktop::Window>, std::string> ensure_notify_window(
    const desktop::AppHandle& app);

// Shows the notice in the popup at the bottom right of its monitor, but only
// while the main window is missing, hidden or minimised, and, for a routine
// notice, while the `notifications` setting is on. Every notice of the
// program passes here. Otherwise, or when anything fails, the notice is
// dropped without a word: the history and the pages still tell it.
void show_notification(const desktop::AppHandle& app, Notice notice);

// The sink the start-up hands the features: each notice goes to the popup,
// and one meant for the pages as well first goes to every page as the event
// `threat_notice` (the main page shows it while the popup stays away).
NoticeSink popup_notice_sink(const std::weak_ptr<desktop::Application>& app);

// The command `notify_if_hidden`: an "info" notice through the calling
// window's application, the outcome of a task the user started on the page.
void notify_info(const std::shared_ptr<desktop::Window>& window, std::string_view title,
                 std::string_view body);

// The command `notify_action`: hides the popup, shows the main window and turns
// the action into the page's view change ("open" shows the quarantine).
void handle_notify_action(const desktop::AppHandle& app, std::string_view action);

// Thread body of a `--minimized` start: after the delay, the start-up notice,
// which says what protection is running at that moment.
void announce_protection(const desktop::AppHandle& app, const RunningProtectionReader& running,
                         std::chrono::milliseconds delay = std::chrono::seconds(4));

}  // namespace talvo
