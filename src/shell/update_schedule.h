#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "desktop/application.h"
#include "notices/notice.h"
#include "store/command_records.h"
#include "store/settings.h"

namespace talvo {

using WallClock = std::chrono::system_clock;

// `update_frequency`: "weekly" is 7 days, "monthly" 30; any other text daily.
std::chrono::seconds update_check_interval(const Settings& settings);

// What the periodic check reads and where its notice goes; tests hand in
// their own. `download_page` empty: the notice offers no download.
struct UpdateSchedule {
  std::string download_page;
  std::function<WallClock::time_point()> now;
  std::function<Settings()> settings;
  std::function<UpdateInfo()> check;
  std::function<void(Notice)> offer;
};

struct UpdateScheduleMemory {
  std::optional<WallClock::time_point> last_check{};
  std::optional<std::string> last_notified{};
};

// Checks when a check is due (the first step always does), and offers the
// update notice once per version found. Answers how long to wait for the next
// step: until the next check is due, and never more than an hour, so that a
// frequency changed on the settings page and a clock that jumped (a machine
// waking up) are seen soon.
std::chrono::seconds run_update_step(UpdateScheduleMemory& memory, const UpdateSchedule& schedule);

// Thread body: a check at start, then one per interval, for ever.
[[noreturn]] void update_check_loop(const desktop::AppHandle& app);

}  // namespace talvo
