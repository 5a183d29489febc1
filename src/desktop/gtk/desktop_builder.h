#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "context/app_context.h"
#include "desktop/application.h"
#include "desktop/page_call.h"
#include "desktop/window_event.h"

namespace talvo::desktop {

// A second start's arguments (program path first) and working folder, handed
// to the running instance on its event-loop thread.
using SingleInstanceCallback = std::function<void(
    const AppHandle& app, const std::vector<std::string>& arguments, const std::string& folder)>;
using SetupHook = std::function<void(const AppHandle& app)>;
// Where the desktop tells what happened to it that the user did not ask for
// (a page whose process ended); called on the event-loop thread.
using DesktopLog = std::function<void(std::string_view line)>;

// What the builder collects before the application runs.
struct DesktopOptions {
  std::optional<SingleInstanceCallback> single_instance;
  bool opener = false;         // open_url, and clicked outside links go to the desktop
  bool dialogs = false;        // file, folder and message dialogs
  bool notifications = false;  // the system notification operations
  bool autoplay = false;       // sound without a user gesture
  SetupHook setup;
  WindowEventHandler window_events;
  CallHandler commands;
  DesktopLog log;
};

// The desktop application over GTK 3 and WebKitGTK, assembled plug-in by
// plug-in and run on the calling (main) thread.
class DesktopBuilder {
 public:
  DesktopBuilder& single_instance(SingleInstanceCallback callback);
  DesktopBuilder& opener();
  DesktopBuilder& dialogs();
  DesktopBuilder& notifications();
  DesktopBuilder& autoplay_without_gesture();
  DesktopBuilder& setup(SetupHook hook);
  DesktopBuilder& on_window_event(WindowEventHandler handler);
  DesktopBuilder& invoke_handler(CallHandler handler);
  DesktopBuilder& log_to(DesktopLog log);

  // Runs until an exit is requested and answers its code. A second start
  // hands its arguments to the running instance and answers 0 before any
  // window exists. Fails when there is no display or the application cannot
  // be built.
  std::expected<int, std::string> run(const AppContext& context,
                                      const std::vector<std::string>& arguments);

 private:
  DesktopOptions options_;
};

// The environment variable that lets WebKitWebDriver drive the program; set
// only by the end-to-end test harness.
inline constexpr const char* kAutomationVariable = "TALVO_WEBDRIVER";

}  // namespace talvo::desktop
