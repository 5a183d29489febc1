#include "shell/main_window.h"

#include <algorithm>

#include "context/app_config.h"
#include "shell/pending_scan.h"
#include "shell/scan_argument.h"

namespace talvo {

void show_main_window(desktop::Window& main) {
  (void)main.show();
  (void)main.unminimize();
  (void)main.set_focus();
  main.emit("win_vis", true);
}

void forward_scan_argument(const desktop::AppHandle& app,
                           const std::vector<std::string>& arguments) {
  const std::optional<std::string> path = scan_argument(arguments);
  if (!path) return;
  const std::shared_ptr<desktop::Window> main = app->window(kMainWindowLabel);
  if (!main) return;
  show_main_window(*main);
  app->emit("scan_target", hand_scan_path_to_page(*path));
}

void single_instance_callback(const desktop::AppHandle& app,
                              const std::vector<std::string>& arguments,
                              const std::string& /*working_directory*/) {
  forward_scan_argument(app, arguments);
  if (std::ranges::find(arguments, "--minimized") != arguments.end()) return;
  if (const std::shared_ptr<desktop::Window> main = app->window(kMainWindowLabel)) {
    show_main_window(*main);
  }
}

void on_close_requested(const std::shared_ptr<desktop::Window>& window,
                        desktop::WindowEvent& event) {
  if (event.kind != desktop::WindowEvent::Kind::close_requested || !window) return;
  (void)window->hide();
  window->emit("win_vis", false);
  event.prevent_close = true;
}

}  // namespace talvo
