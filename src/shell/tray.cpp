/*
 * Builds the system-tray icon and routes its events. build_tray fills a TrayConfig whose callbacks
 * hold only a weak reference to the application and forward to on_tray_icon_event and
 * on_tray_menu_event. retry_tray calls build_tray again, sleeping before each try, until one
 * succeeds or kTrayAttempts run out.
 */
#include "shell/tray.h"

#include <thread>

#include <fmt/format.h>

#include "context/app_config.h"
#include "logs/startup_log.h"
#include "shell/main_window.h"

namespace talvo {
namespace {

constexpr int kTrayAttempts = 20;

// The entry with an empty id takes no branch in on_tray_menu_event beyond showing the main window.
std::vector<desktop::TrayMenuEntry> tray_menu() {
  return {{"show", "Ouvrir TALVO"},
          {"scan_quick", "Analyse rapide"},
          {"updates", "Rechercher une mise à jour"},
          {"", "", true},
          {"quit", "Quitter"}};
}

}  // namespace

std::expected<void, std::string> build_tray(const desktop::AppHandle& app) {
  std::optional<desktop::Icon> icon = app->default_window_icon();
  // Without a default window icon no tray is added, and retry_tray logs this text for that
  // attempt.
  if (!icon) return std::unexpected(std::string("icône de fenêtre indisponible"));

  // The tray lives inside the application: it must not keep it alive.
  const std::weak_ptr<desktop::Application> weak = app;
  desktop::TrayConfig config;
  config.id = std::string(kTrayId);
  config.tooltip = std::string(kProductName);
  config.icon = std::move(*icon);
  config.menu = tray_menu();
  // A left click goes to on_icon_event, which shows the main window, instead of opening the menu.
  config.menu_on_left_click = false;
  config.on_menu_event = [weak](std::string_view item) {
    if (const auto running = weak.lock()) on_tray_menu_event(running, item);
  };
  config.on_icon_event = [weak](const desktop::TrayIconEvent& event) {
    if (const auto running = weak.lock()) on_tray_icon_event(running, event);
  };
  return app->add_tray(std::move(config));
}

void on_tray_icon_event(const desktop::AppHandle& app, const desktop::TrayIconEvent& event) {
  if (event.kind != desktop::TrayIconEvent::Kind::click ||
      event.button != desktop::MouseButton::left || event.state != desktop::ButtonState::released) {
    return;
  }
  if (const auto main = app->window(kMainWindowLabel)) show_main_window(*main);
}

void on_tray_menu_event(const desktop::AppHandle& app, std::string_view item_id) {
  const std::shared_ptr<desktop::Window> main = app->window(kMainWindowLabel);
  if (main) show_main_window(*main);
  if (item_id == "quit") {
    app->exit(0);
  } else if (item_id == "updates" && main) {
    app->emit("tray_action", "check_updates");
  } else if (item_id == "scan_quick" && main) {
    app->emit("tray_action", "scan_quick");
  }
}

void retry_tray(const desktop::AppHandle& app, std::chrono::milliseconds pause) {
  for (int attempt = 1; attempt <= kTrayAttempts; ++attempt) {
    // The pause comes before every attempt, the first included: with the default 3 s and 20
    // attempts, giving up takes at least 60 s.
    std::this_thread::sleep_for(pause);
    const std::expected<void, std::string> built = build_tray(app);
    if (built) {
      log_startup(fmt::format("tray: ok (tentative {})", attempt));
      return;
    }
    log_startup(fmt::format("tray: tentative {} échouée ({})", attempt, built.error()));
  }
  log_startup(fmt::format("tray: abandon après {} tentatives", kTrayAttempts));
}

}  // namespace talvo
