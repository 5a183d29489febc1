#include "commands/settings_commands.h"

#include "commands/command_task.h"
#include "commands/record_answers.h"
#include "desktop/application.h"
#include "platform/proc/thread_priority.h"
#include "store/settings.h"

namespace talvo {

// What this session lets the tray and priority settings do.
struct SettingsLimits {
  bool tray_shown = false;
  bool raise_priority = false;
};

Json answer_value(const SettingsLimits& limits) {
  return Json{{"tray_shown", limits.tray_shown}, {"raise_priority", limits.raise_priority}};
}

}  // namespace talvo

namespace talvo::commands {

namespace {

// The settings' commands, in the order of their calls: the last save wins.
CallOrder& settings_calls() {
  static CallOrder order;
  return order;
}

}  // namespace

// The first use reads settings.json: never on the loop.
void get_settings(AsyncRuntime& runtime, desktop::PageCall& call) {
  start_ordered_command_task(runtime, settings_calls(), std::move(call), settings_get,
                             TaskFailure::plain());
}

void save_settings(AsyncRuntime& runtime, desktop::PageCall& call) {
  start_ordered_command_task(runtime, settings_calls(), std::move(call), settings_save,
                             TaskFailure::plain(), Arg<arg::SettingsRecord>{"value"});
}

void settings_limits(AsyncRuntime&, desktop::PageCall& call) {
  run_direct_command(
      call,
      [](const std::shared_ptr<desktop::Window>& window) {
        const std::shared_ptr<desktop::Application> app = window->application();
        return SettingsLimits{.tray_shown = app && app->tray_shown(),
                              .raise_priority = platform::may_raise_priority()};
      },
      Arg<arg::CallingWindow>{});
}

}  // namespace talvo::commands
