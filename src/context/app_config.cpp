/*
 * Builds the fixed application configuration. The product name and version come from the build
 * settings, and the configuration also holds one main window, the content security policy and the
 * packaging values. Window lookup scans the window list by label.
 */
#include "context/app_config.h"

#include "context/build_settings.h"
#include "context/content_policy.h"

namespace talvo {
namespace {

// Shown by the start-up code unless the program was started minimised.
WindowConfig main_window() {
  WindowConfig window;
  window.label = std::string(kMainWindowLabel);
  window.page = "index.html";
  window.title = std::string(kProductName);
  window.create_at_start = true;
  // Created hidden, so the start-up code decides whether and when it appears.
  window.visible = false;
  window.width = 1320;
  window.height = 860;
  window.min_width = 1080;
  window.min_height = 700;
  window.centered = true;
  return window;
}

}  // namespace

// Returns a pointer into `windows`, which stays valid only while that vector is neither changed in
// size nor destroyed. The first window with an equal label wins.
const WindowConfig* AppConfig::window(std::string_view label) const {
  for (const WindowConfig& candidate : windows) {
    if (candidate.label == label) return &candidate;
  }
  return nullptr;
}

AppConfig app_config() {
  AppConfig config;
  config.product_name = std::string(kProductName);
  config.version = std::string(program_version());
  config.identifier = "com.example.talvo";
  config.windows = {main_window()};
  config.content_security_policy = std::string(kContentSecurityPolicy);
  config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                         "icons/icon.icns", "icons/icon.ico"};
  // These development and build paths are used by tooling only, as the header states.
  config.dev_server_address = "http://localhost:1420";
  config.frontend_build_folder = "../dist";
  return config;
}

}  // namespace talvo
