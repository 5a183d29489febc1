#include "commands/window_commands.h"

#include "commands/command_task.h"
#include "shell/notification_popup.h"

namespace talvo::commands {
namespace {

// True when the window cannot be asked, so that a page never pauses itself
// because of a failed question.
bool window_is_visible(const std::shared_ptr<desktop::Window>& window) {
  const std::expected<bool, std::string> visible = window->is_visible();
  return visible ? *visible : true;
}

}  // namespace

void window_visible(AsyncRuntime&, desktop::PageCall& call) {
  run_direct_command(call, window_is_visible, Arg<arg::CallingWindow>{});
}

void notify_if_hidden(AsyncRuntime&, desktop::PageCall& call) {
  run_direct_command(
      call,
      [](const std::shared_ptr<desktop::Window>& window, const std::string& title,
         const std::string& body) { notify_info(window, title, body); },
      Arg<arg::CallingWindow>{}, Arg<arg::Text>{"title"}, Arg<arg::Text>{"body"});
}

// The application is reached through the calling window.
void notify_action(AsyncRuntime&, desktop::PageCall& call) {
  run_direct_command(
      call,
      [](const std::shared_ptr<desktop::Window>& window, const std::string& action) {
        handle_notify_action(window->application(), action);
      },
      Arg<arg::CallingWindow>{}, Arg<arg::Text>{"action"});
}

}  // namespace talvo::commands
