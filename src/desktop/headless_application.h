#pragma once

#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/application.h"
#include "desktop/page_call.h"
#include "desktop/queue_loop.h"

namespace talvo::desktop {

// What a headless window answers and how it changes under requests.
struct WindowState {
  bool visible = false;
  bool minimized = false;
  std::optional<Monitor> monitor;
  bool queries_fail = false;   // is_visible, is_minimized and current_monitor fail
  bool requests_fail = false;  // show, hide and the other requests fail
};

// "show", "set_position(2058,1145)", "is_visible", "create"...
struct RecordedOperation {
  std::string window;
  std::string operation;

  bool operator==(const RecordedOperation&) const = default;
};

struct RecordedEvent {
  std::string event;
  std::string payload;  // compact JSON

  bool operator==(const RecordedEvent&) const = default;
};

struct RecordedAnswer {
  std::string command;
  std::string window;
  CallAnswer answer;
};

// The application without a screen, for tests: windows are plain states on an
// event-loop thread of its own, and every window request, event and answer is
// recorded in the order it happened.
class HeadlessApplication final : public Application,
                                  public std::enable_shared_from_this<HeadlessApplication> {
 public:
  static std::shared_ptr<HeadlessApplication> create();
  HeadlessApplication(const HeadlessApplication&) = delete;
  HeadlessApplication& operator=(const HeadlessApplication&) = delete;
  ~HeadlessApplication() override;

  std::shared_ptr<Window> window(std::string_view label) override;
  std::expected<std::shared_ptr<Window>, std::string> create_window(
      const WindowConfig& config) override;
  void emit(std::string_view event, const Json& payload) override;

  // Test side: windows that exist from the start, and their states.
  void add_window(const std::string& label, WindowState state = {});
  void remove_window(std::string_view label);
  void set_state(std::string_view label, WindowState state);
  std::optional<WindowState> state(std::string_view label) const;
  void fail_window_creation(std::optional<std::string> error);
  // Whether a tray icon is drawn, as tray_shown answers; none at first.
  void set_tray_shown(bool shown);
  bool tray_shown() override;
  // Exits are recorded, never carried out.
  void exit(int code) override;
  std::vector<int> exit_codes() const;

  // Page calls are delivered on the loop thread, as the toolkit delivers them.
  void set_call_handler(CallHandler handler);
  std::future<CallAnswer> invoke(std::string command, CallArguments arguments,
                                 std::string_view window_label);

  QueueLoop& loop() { return loop_; }
  // Returns once the loop has run everything posted before the call.
  void settle() { loop_.settle(); }

  std::vector<RecordedOperation> operations() const;
  std::vector<RecordedEvent> events() const;
  std::vector<RecordedAnswer> answers() const;
  void clear_records();

  // Used by the windows.
  WindowResult apply_request(const std::string& label, std::string operation,
                             const std::function<void(WindowState&)>& change);
  std::expected<WindowState, std::string> read_state(const std::string& label,
                                                     std::string_view operation);

 private:
  HeadlessApplication() = default;
  struct Entry {
    std::shared_ptr<Window> window;
    WindowState state;
  };

  mutable std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> windows_;
  std::optional<std::string> creation_failure_;
  bool tray_shown_ = false;
  std::vector<int> exit_codes_;
  CallHandler handler_;
  std::vector<RecordedOperation> operations_;
  std::vector<RecordedEvent> events_;
  std::vector<RecordedAnswer> answers_;
  QueueLoop loop_;
};

}  // namespace talvo::desktop
