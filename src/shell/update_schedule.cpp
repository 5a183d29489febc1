/*
 * Runs the periodic update check. update_check_loop builds an UpdateSchedule wired to the real
 * clock, settings, check and notification, keeps one UpdateScheduleMemory, and calls
 * run_update_step for ever, sleeping for what each step returns. The memory carries the last check
 * time and the last version announced, so a version is offered once however many checks find it.
 */
#include "shell/update_schedule.h"

#include <algorithm>
#include <exception>
#include <thread>

#include <fmt/format.h>

#include "context/build_settings.h"
#include "logs/startup_log.h"
#include "shell/notification_popup.h"
#include "shell/update_check.h"

namespace talvo {
namespace {

using std::chrono::duration_cast;
using std::chrono::hours;
using std::chrono::seconds;

constexpr seconds kDay = hours(24);
constexpr seconds kLongestWait = hours(1);

void announce(UpdateScheduleMemory& memory, const UpdateSchedule& schedule,
              const UpdateInfo& update) {
  // Checks that find the same latest version stay silent; a different one replaces it and is
  // announced.
  if (!update.available || memory.last_notified == update.latest_version) return;
  memory.last_notified = update.latest_version;
  Notice notice = build_notice("update", "Mise à jour TALVO disponible", update.message);
  if (!schedule.download_page.empty()) {
    notice = set_notice_action(std::move(notice), "download", "Télécharger");
  }
  schedule.offer(std::move(notice));
}

UpdateSchedule system_update_schedule(const desktop::AppHandle& app) {
  return {.download_page = std::string(download_page_address()),
          .now = [] { return WallClock::now(); },
          .settings = [] { return settings_get(); },
          .check = [] { return check_for_update(); },
          .offer = [app](Notice notice) { show_notification(app, std::move(notice)); }};
}

}  // namespace

seconds update_check_interval(const Settings& settings) {
  if (settings.update_frequency == "weekly") return 7 * kDay;
  if (settings.update_frequency == "monthly") return 30 * kDay;
  return kDay;
}

seconds run_update_step(UpdateScheduleMemory& memory, const UpdateSchedule& schedule) {
  const seconds interval = update_check_interval(schedule.settings());
  WallClock::time_point now = schedule.now();
  // A clock set back counts from where it stands now.
  const bool due =
      !memory.last_check || now < *memory.last_check || now - *memory.last_check >= interval;
  if (due) {
    announce(memory, schedule, schedule.check());
    // The clock is read again after the check, so a slow check does not shorten the next interval.
    now = schedule.now();
    memory.last_check = now;
  }
  // Weekly, just after a check: 7 days left is clamped to 1 h. With 0.4 s left, truncation gives 0
  // s, raised to 1 s.
  const seconds left = duration_cast<seconds>(*memory.last_check + interval - now);
  return std::clamp(left, seconds(1), kLongestWait);
}

void update_check_loop(const desktop::AppHandle& app) {
  const UpdateSchedule schedule = system_update_schedule(app);
  UpdateScheduleMemory memory;
  for (;;) {
    seconds wait = kLongestWait;
    // One step that fails must not end the checks.
    try {
      wait = run_update_step(memory, schedule);
    } catch (const std::exception& error) {
      // The wait keeps its one-hour default, so after a throwing step the next try comes an hour
      // later.
      log_startup(fmt::format("mise à jour : vérification interrompue ({})", error.what()));
    }
    std::this_thread::sleep_for(wait);
  }
}

}  // namespace talvo
