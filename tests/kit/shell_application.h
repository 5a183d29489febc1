/*
 * Passes window lookup, window creation and event emission through to a headless application, and
 * answers tray, icon and exit requests itself while logging them. One mutex guards the logged
 * configs, exit codes and tray counters, so framework calls and test reads may run on different
 * threads, and the accessors hand out copies. has_icon is a plain public flag, and
 * fail_tray_builds sets how many of the coming add_tray calls fail.
 */
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "desktop/application.h"
#include "desktop/headless_application.h"

namespace talvo::test {

// The headless application plus what the shell asks of the framework beyond
// windows and events: a tray, an icon and an exit. Tray builds fail as often
// as the test says; everything is recorded.
class ShellApplication final : public desktop::Application {
 public:
  std::shared_ptr<desktop::HeadlessApplication> headless = desktop::HeadlessApplication::create();

  std::shared_ptr<desktop::Window> window(std::string_view label) override {
    return headless->window(label);
  }
  std::expected<std::shared_ptr<desktop::Window>, std::string> create_window(
      const desktop::WindowConfig& config) override {
    {
      std::lock_guard lock(mutex_);
      // Recorded before delegating, so the config is kept even when the headless creation fails.
      created_.push_back(config);
    }
    return headless->create_window(config);
  }
  void emit(std::string_view event, const Json& payload) override {
    headless->emit(event, payload);
  }
  std::optional<desktop::Icon> default_window_icon() const override {
    if (!has_icon) return std::nullopt;
    // 32 by 32 with four bytes per pixel: 4096 bytes, all 0xff.
    return desktop::Icon{32, 32, std::vector<unsigned char>(32 * 32 * 4, 0xff)};
  }
  desktop::WindowResult add_tray(desktop::TrayConfig config) override {
    std::lock_guard lock(mutex_);
    // Every attempt counts: after fail_tray_builds(2), the first two calls fail, the third stores
    // its config, and tray_attempts() returns 3.
    ++tray_attempts_;
    if (tray_failures_left_ > 0) {
      --tray_failures_left_;
      return std::unexpected(std::string("pas de zone de notification"));
    }
    // Only a successful build replaces the stored tray config.
    tray_ = std::move(config);
    return {};
  }
  void exit(int code) override {
    std::lock_guard lock(mutex_);
    exit_codes_.push_back(code);
  }

  bool has_icon = true;
  void fail_tray_builds(int count) {
    std::lock_guard lock(mutex_);
    tray_failures_left_ = count;
  }
  std::optional<desktop::TrayConfig> tray() const {
    std::lock_guard lock(mutex_);
    return tray_;
  }
  int tray_attempts() const {
    std::lock_guard lock(mutex_);
    return tray_attempts_;
  }
  std::vector<int> exit_codes() const {
    std::lock_guard lock(mutex_);
    return exit_codes_;
  }
  std::vector<desktop::WindowConfig> created_windows() const {
    std::lock_guard lock(mutex_);
    return created_;
  }

 private:
  mutable std::mutex mutex_;
  int tray_failures_left_ = 0;
  int tray_attempts_ = 0;
  std::optional<desktop::TrayConfig> tray_;
  std::vector<int> exit_codes_;
  std::vector<desktop::WindowConfig> created_;
};

// Only the two flags are set; every other field keeps its default.
inline desktop::WindowState window_state(bool visible, bool minimized = false) {
  desktop::WindowState state;
  state.visible = visible;
  state.minimized = minimized;
  return state;
}

}  // namespace talvo::test
