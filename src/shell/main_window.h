#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "desktop/application.h"
#include "desktop/window_event.h"
#include "store/settings.h"

namespace talvo {

// Show, leave the minimised state, take the focus (each failure ignored), then
// `win_vis` true to every window, even when it was already in view.
void show_main_window(desktop::Window& main);

// A second start's `--scan` path: the main window is shown and the path sent
// as `scan_target`; without a main window the path is dropped.
void forward_scan_argument(const desktop::AppHandle& app,
                           const std::vector<std::string>& arguments);

// What a second start asks of the running instance. The working folder is
// not used.
void single_instance_callback(const desktop::AppHandle& app,
                              const std::vector<std::string>& arguments,
                              const std::string& working_directory);

// What closing the main window does: hide it in the tray while
// `minimize_to_tray` is on and a panel draws the tray icon (nothing else could
// bring a hidden window back), else end the program.
enum class CloseAction { hide, quit };
CloseAction main_close_action(const Settings& settings, bool tray_shown);

// Closing the popup only hides it. Closing the main window hides it, or ends
// the program (main_close_action): a running scan is cancelled first and has
// up to `scan_wait` to record and quarantine what it found.
void on_close_requested(const std::shared_ptr<desktop::Window>& window, desktop::WindowEvent& event,
                        std::chrono::milliseconds scan_wait = std::chrono::seconds(60));

}  // namespace talvo
