#pragma once

#include <memory>
#include <string>
#include <vector>

#include "desktop/application.h"
#include "desktop/window_event.h"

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

// Closing any window only hides it; the program runs on in the tray.
void on_close_requested(const std::shared_ptr<desktop::Window>& window,
                        desktop::WindowEvent& event);

}  // namespace talvo
