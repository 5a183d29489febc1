#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvo {

// One window of the configuration. Sizes are logical pixels. Settings that are
// not listed (theme, background colour, user agent, proxy, data folder, parent
// window, ...) are left to the desktop layer's defaults.
struct WindowConfig {
  std::string label;
  std::string page;
  std::string title;
  bool create_at_start = true;
  bool visible = true;
  double width = 0;
  double height = 0;
  double min_width = 0;
  double min_height = 0;
  std::optional<double> max_width;
  std::optional<double> max_height;
  std::optional<double> x;
  std::optional<double> y;
  bool centered = false;
  bool prevent_overflow = false;
  bool decorations = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool focus_on_show = true;
  bool focusable = true;
  bool shadow = true;
  bool file_drop_events = true;
  bool fullscreen = false;
  bool maximized = false;
  bool transparent = false;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  bool zoom_hotkeys = false;
  bool browser_extensions = false;
  bool private_browsing = false;
  bool secure_scheme = false;  // https form of the private scheme
  bool javascript_disabled = false;
  bool link_preview = true;
  bool autofill = true;
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowConfig> windows;
  // Sent with every file of the private origin.
  std::optional<std::string> content_security_policy;
  // Packaging and front-end build only: nothing reads them at run time.
  std::vector<std::string> bundle_icons;
  std::string dev_server_address;
  std::string frontend_build_folder;

  // The window with this label, or null.
  const WindowConfig* window(std::string_view label) const;
};

inline constexpr std::string_view kProductName = "TALVO Antivirus";
inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kNotifyWindowLabel = "notify";

// The built-in configuration: one window, `main`, created hidden.
AppConfig app_config();

}  // namespace talvo
