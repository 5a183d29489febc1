/*
 * Shows the main window, answers a second start of the program, and handles close requests. A
 * second start's arguments go through single_instance_callback, which forwards a --scan path and
 * shows the window unless --minimized is given. A close request always hides the window and blocks
 * the close. For the main window, main_close_action then decides whether the program ends; if it
 * does, quit_after_scans cancels the scan and exits from a background thread.
 */
#include "shell/main_window.h"

#include <algorithm>

#include "context/app_config.h"
#include "engine/running_scans.h"
#include "engine/scan_driver.h"
#include "logs/startup_log.h"
#include "shell/background_threads.h"
#include "shell/pending_scan.h"
#include "shell/scan_argument.h"

namespace talvo {

void show_main_window(desktop::Window& main) {
  // A window request fails only once the window is gone: nothing to show then.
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
  // The page gets the display text, which native_scan_path later matches back to the real bytes.
  app->emit("scan_target", hand_scan_path_to_page(*path));
}

void single_instance_callback(const desktop::AppHandle& app,
                              const std::vector<std::string>& arguments,
                              const std::string& /*working_directory*/) {
  forward_scan_argument(app, arguments);
  // Forwarding runs first, so a --scan path still shows the window even with --minimized.
  if (std::ranges::find(arguments, "--minimized") != arguments.end()) return;
  if (const std::shared_ptr<desktop::Window> main = app->window(kMainWindowLabel)) {
    show_main_window(*main);
  }
}

CloseAction main_close_action(const Settings& settings, bool tray_shown) {
  return settings.minimize_to_tray && tray_shown ? CloseAction::hide : CloseAction::quit;
}

namespace {

// The window goes at once; the process once the cancelled scan has recorded
// what it found, or the wait is over.
void quit_after_scans(const std::shared_ptr<desktop::Window>& main,
                      std::chrono::milliseconds scan_wait) {
  const desktop::AppHandle app = main->application();
  if (!app) return;
  cancel_running_scan(main);
  // The wait runs on its own thread, so the close event returns at once.
  spawn_background_thread("quit_after_scans", [app, scan_wait] {
    if (!wait_for_running_scans(scan_wait)) {
      log_startup("fermeture : l’analyse en cours ne s’est pas terminée à temps");
    }
    app->exit(0);
  });
}

}  // namespace

void on_close_requested(const std::shared_ptr<desktop::Window>& window, desktop::WindowEvent& event,
                        std::chrono::milliseconds scan_wait) {
  if (event.kind != desktop::WindowEvent::Kind::close_requested || !window) return;
  // Fails only once the window is gone, which hides it as well.
  (void)window->hide();
  window->emit("win_vis", false);
  // This is set before the label check, so no window ever closes through this event; the program
  // ends only through app->exit.
  event.prevent_close = true;
  if (window->label() != kMainWindowLabel) return;
  const desktop::AppHandle app = window->application();
  // Without an application handle, the main window simply stays hidden.
  if (app && main_close_action(settings_get(), app->tray_shown()) == CloseAction::quit) {
    log_startup("fermeture de la fenêtre principale : fin du programme");
    quit_after_scans(window, scan_wait);
  }
}

}  // namespace talvo
