#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

#include "desktop/application.h"
#include "desktop/tray.h"

namespace talvo {

inline constexpr std::string_view kTrayId = "talvo-tray";

// Registers the tray icon with its menu; the failure text otherwise.
std::expected<void, std::string> build_tray(const desktop::AppHandle& app);

// A released left click shows the main window; every other icon event is ignored.
void on_tray_icon_event(const desktop::AppHandle& app, const desktop::TrayIconEvent& event);

// Every item first shows the main window, then does its own part.
void on_tray_menu_event(const desktop::AppHandle& app, std::string_view item_id);

// Thread body after a failed first build: up to 20 attempts, `pause` apart,
// each logged.
void retry_tray(const desktop::AppHandle& app,
                std::chrono::milliseconds pause = std::chrono::seconds(3));

}  // namespace talvo
