#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "desktop/tray.h"

namespace talvo::desktop {

struct TrayIndicator;

void destroy_tray_indicator(TrayIndicator* tray);

struct TrayIndicatorDeleter {
  void operator()(TrayIndicator* tray) const { destroy_tray_indicator(tray); }
};

using TrayIndicatorPtr = std::unique_ptr<TrayIndicator, TrayIndicatorDeleter>;

// A tray icon through the StatusNotifierItem protocol (libayatana-appindicator,
// which falls back to the older system tray). Such an icon has no left click of
// its own: its menu is the way in. Main thread only.
std::expected<TrayIndicatorPtr, std::string> create_tray_indicator(
    TrayConfig config, const std::filesystem::path& icon_folder);

const std::string& tray_id(const TrayIndicator& tray);

}  // namespace talvo::desktop
