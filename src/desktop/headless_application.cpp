/*
 * Simulates the desktop application for tests. Each window is a WindowState in a map keyed by
 * label, and window work runs on the application's own QueueLoop. A HeadlessWindow holds only a
 * weak pointer and its label, and sends each request or query back to apply_request or read_state
 * on the loop, where it is recorded and applied. Every shared member is guarded by mutex_, so
 * tests can read the records from any thread. The application must be built through create,
 * because windows, events and page calls use weak_from_this and shared_from_this.
 */
#include "desktop/headless_application.h"

#include <fmt/format.h>

namespace talvo::desktop {
namespace {

// Owns no state of its own. Every call looks its label up again, so it acts on whichever entry
// holds that label at the time.
class HeadlessWindow final : public Window {
 public:
  HeadlessWindow(std::weak_ptr<HeadlessApplication> app, std::string label)
      : app_(std::move(app)), label_(std::move(label)) {}

  const std::string& label() const override { return label_; }
  std::shared_ptr<Application> application() const override { return app_.lock(); }

  WindowResult show() override {
    return request("show", [](WindowState& state) { state.visible = true; });
  }
  WindowResult hide() override {
    return request("hide", [](WindowState& state) { state.visible = false; });
  }
  WindowResult set_focus() override { return request("set_focus", nullptr); }
  WindowResult unminimize() override {
    return request("unminimize", [](WindowState& state) { state.minimized = false; });
  }
  WindowResult set_position(PhysicalPosition position) override {
    return request(fmt::format("set_position({},{})", position.x, position.y), nullptr);
  }
  WindowResult set_always_on_top(bool on_top) override {
    return request(fmt::format("set_always_on_top({})", on_top), nullptr);
  }

  std::expected<bool, std::string> is_visible() override {
    return query<bool>("is_visible", [](const WindowState& state) { return state.visible; });
  }
  std::expected<bool, std::string> is_minimized() override {
    return query<bool>("is_minimized", [](const WindowState& state) { return state.minimized; });
  }
  std::expected<std::optional<Monitor>, std::string> current_monitor() override {
    return query<std::optional<Monitor>>("current_monitor",
                                         [](const WindowState& state) { return state.monitor; });
  }

 private:
  // Fails without touching the loop once the application is gone. Otherwise the lookup, the record
  // and the change all run on the loop thread, and their result comes back to the caller. A null
  // change, as for set_focus, records the request but leaves the state unchanged.
  WindowResult request(std::string operation, std::function<void(WindowState&)> change) {
    const std::shared_ptr<HeadlessApplication> app = app_.lock();
    if (!app) return std::unexpected(std::string("the application has ended"));
    return run_on_loop(app->loop(), [&]() -> WindowResult {
      return app->apply_request(label_, std::move(operation), change);
    });
  }

  // Works like request, but gives read a copy of the state taken when the loop ran the query, so
  // is_visible reports the flag as it stood at that moment.
  template <typename T, typename Read>
  std::expected<T, std::string> query(std::string_view operation, Read read) {
    const std::shared_ptr<HeadlessApplication> app = app_.lock();
    if (!app) return std::unexpected(std::string("the application has ended"));
    return run_on_loop(app->loop(), [&]() -> std::expected<T, std::string> {
      std::expected<WindowState, std::string> state = app->read_state(label_, operation);
      if (!state) return std::unexpected(std::move(state.error()));
      return read(*state);
    });
  }

  std::weak_ptr<HeadlessApplication> app_;
  std::string label_;
};

}  // namespace

std::shared_ptr<HeadlessApplication> HeadlessApplication::create() {
  // The constructor is private, so make_shared cannot reach it. Ownership by a shared_ptr from the
  // start is what weak_from_this and shared_from_this need.
  return std::shared_ptr<HeadlessApplication>(new HeadlessApplication());
}

HeadlessApplication::~HeadlessApplication() {
  loop_.stop();
}

std::shared_ptr<Window> HeadlessApplication::window(std::string_view label) {
  std::lock_guard lock(mutex_);
  const auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second.window;
}

std::expected<std::shared_ptr<Window>, std::string> HeadlessApplication::create_window(
    const WindowConfig& config) {
  return run_on_loop(loop_, [&]() -> std::expected<std::shared_ptr<Window>, std::string> {
    std::lock_guard lock(mutex_);
    // Recorded before either check, so a refused creation still appears as a create operation for
    // that label.
    operations_.push_back({config.label, "create"});
    // A failure set through fail_window_creation is checked before the duplicate label, so it
    // takes precedence.
    if (creation_failure_) return std::unexpected(*creation_failure_);
    if (windows_.contains(config.label)) {
      return std::unexpected(fmt::format("a window labelled `{}` already exists", config.label));
    }
    auto window = std::make_shared<HeadlessWindow>(weak_from_this(), config.label);
    // Only visibility comes from the configuration; a new window starts unminimized and with no
    // monitor.
    WindowState state;
    state.visible = config.visible;
    windows_.emplace(config.label, Entry{window, state});
    return window;
  });
}

void HeadlessApplication::emit(std::string_view event, const Json& payload) {
  // The payload becomes compact JSON here on the caller's thread, so later changes to the Json
  // object are not seen.
  RecordedEvent recorded{std::string(event), to_compact_json(payload)};
  auto record = [this, recorded = std::move(recorded)]() mutable {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(recorded));
  };
  // On the loop thread at once, like the window requests, so that the order
  // of requests and events stays the order they were made in.
  if (loop_.is_loop_thread()) {
    record();
  } else {
    // The posted task holds a shared pointer, which keeps the application alive until the record
    // is made.
    loop_.post([self = shared_from_this(), record = std::move(record)]() mutable { record(); });
  }
}

void HeadlessApplication::add_window(const std::string& label, WindowState state) {
  std::lock_guard lock(mutex_);
  // An existing label gets a fresh window object and state. Window objects handed out earlier look
  // up by label, so they act on the new entry.
  windows_.insert_or_assign(
      label, Entry{std::make_shared<HeadlessWindow>(weak_from_this(), label), state});
}

void HeadlessApplication::remove_window(std::string_view label) {
  std::lock_guard lock(mutex_);
  // An unknown label is ignored. Afterwards, requests and queries from that window's objects fail
  // with "no longer exists".
  if (const auto found = windows_.find(label); found != windows_.end()) windows_.erase(found);
}

void HeadlessApplication::set_state(std::string_view label, WindowState state) {
  std::lock_guard lock(mutex_);
  // An unknown label is ignored; set_state never creates a window.
  if (const auto found = windows_.find(label); found != windows_.end()) {
    found->second.state = state;
  }
}

std::optional<WindowState> HeadlessApplication::state(std::string_view label) const {
  std::lock_guard lock(mutex_);
  const auto found = windows_.find(label);
  if (found == windows_.end()) return std::nullopt;
  return found->second.state;
}

void HeadlessApplication::fail_window_creation(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  // Passing nullopt lets creation succeed again.
  creation_failure_ = std::move(error);
}

void HeadlessApplication::set_tray_shown(bool shown) {
  std::lock_guard lock(mutex_);
  tray_shown_ = shown;
}

bool HeadlessApplication::tray_shown() {
  std::lock_guard lock(mutex_);
  return tray_shown_;
}

void HeadlessApplication::exit(int code) {
  std::lock_guard lock(mutex_);
  exit_codes_.push_back(code);
}

std::vector<int> HeadlessApplication::exit_codes() const {
  std::lock_guard lock(mutex_);
  return exit_codes_;
}

void HeadlessApplication::set_call_handler(CallHandler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

std::future<CallAnswer> HeadlessApplication::invoke(std::string command, CallArguments arguments,
                                                    std::string_view window_label) {
  std::promise<CallAnswer> promise;
  std::future<CallAnswer> answered = promise.get_future();
  const std::string label(window_label);
  // The sink copies command and label here, before command is moved into the PageCall below.
  AnswerSink sink = [self = weak_from_this(), command, label,
                     promise = std::move(promise)](CallAnswer answer) mutable {
    // The answer is recorded only while the application still lives, but the future is fulfilled
    // either way.
    if (const std::shared_ptr<HeadlessApplication> app = self.lock()) {
      std::lock_guard lock(app->mutex_);
      app->answers_.push_back({command, label, answer});
    }
    promise.set_value(std::move(answer));
  };
  // The window is looked up now, on the caller's thread; an unknown label gives a call with no
  // window.
  PageCall call(std::move(command), std::move(arguments), window(label), std::move(sink));
  loop_.post([self = shared_from_this(), call = std::move(call)]() mutable {
    // The handler is copied under the lock and called outside it. A handler that calls back into
    // the application would otherwise block on the same non-recursive mutex.
    CallHandler handler;
    {
      std::lock_guard lock(self->mutex_);
      handler = self->handler_;
    }
    deliver_page_call(handler, std::move(call));
  });
  return answered;
}

std::vector<RecordedOperation> HeadlessApplication::operations() const {
  std::lock_guard lock(mutex_);
  return operations_;
}

std::vector<RecordedEvent> HeadlessApplication::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<RecordedAnswer> HeadlessApplication::answers() const {
  std::lock_guard lock(mutex_);
  return answers_;
}

void HeadlessApplication::clear_records() {
  std::lock_guard lock(mutex_);
  operations_.clear();
  events_.clear();
  answers_.clear();
}

WindowResult HeadlessApplication::apply_request(const std::string& label, std::string operation,
                                                const std::function<void(WindowState&)>& change) {
  std::lock_guard lock(mutex_);
  const auto found = windows_.find(label);
  // An unknown label fails before anything is recorded.
  if (found == windows_.end()) {
    return std::unexpected(fmt::format("window `{}` no longer exists", label));
  }
  // Recorded before the requests_fail check, so refused requests still appear, for example
  // "set_position(2058,1145)".
  operations_.push_back({label, std::move(operation)});
  if (found->second.state.requests_fail) {
    return std::unexpected(fmt::format("window `{}` refused the request", label));
  }
  // Requests with no change, such as set_position or set_focus, end here with only their record.
  if (change) change(found->second.state);
  return {};
}

std::expected<WindowState, std::string> HeadlessApplication::read_state(
    const std::string& label, std::string_view operation) {
  std::lock_guard lock(mutex_);
  const auto found = windows_.find(label);
  if (found == windows_.end()) {
    return std::unexpected(fmt::format("window `{}` no longer exists", label));
  }
  // As with requests, a query is recorded even when queries_fail refuses it. On success the caller
  // gets a copy of the state.
  operations_.push_back({label, std::string(operation)});
  if (found->second.state.queries_fail) {
    return std::unexpected(fmt::format("window `{}` cannot be asked", label));
  }
  return found->second.state;
}

}  // namespace talvo::desktop
