#pragma once

// The real program under Xvfb, started through WebKitWebDriver in a home of
// its own: every folder it reads or writes (home, data, configuration, cache,
// temporary files, the hosts file) lies in a fresh temporary folder, and the
// update service address points at a closed loopback port. A stand-in panel
// is on the session bus before the program builds its tray. Each end-to-end
// suite starts one session through ProgramSuite (program_suite.h).

#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/webdriver_client.h"
#include "kit/child_process.h"
#include "kit/environment.h"
#include "kit/eventually.h"
#include "kit/temp_folder.h"
#include "kit/tray_host.h"

namespace talvo::test {

struct SessionOptions {
  std::vector<std::string> arguments{"--minimized"};
  // Set for the program on top of the session's own (a value replaces it).
  std::map<std::string, std::string> environment{};
  // Made before the program starts, e.g. to place files in its home.
  std::function<void(const std::filesystem::path& root)> prepare{};
  // What the driver starts in place of the program (a wrapper that execs it);
  // empty for the program itself.
  std::string program{};
};

class ProgramSession {
 public:
  // Starts the program; the error says what did not come up.
  static std::expected<std::unique_ptr<ProgramSession>, std::string> start(SessionOptions options);
  ~ProgramSession();

  // Ends the program, waits until its single-instance socket is free, and
  // starts it again in the same home, as a user starts it after a log-out.
  std::expected<void, std::string> restart(const SessionOptions& options);

  const std::filesystem::path& root() const { return root_.path(); }
  std::filesystem::path home() const { return root_ / "home"; }
  std::filesystem::path data_folder() const { return root_ / "data" / "TALVO"; }
  std::filesystem::path hosts_file() const { return root_ / "hosts"; }

  WebDriver& web() { return *web_; }
  // The driver, which started the program: its processes descend from it.
  int driver_process_id() const { return driver_ ? driver_->pid() : -1; }
  TrayHost& tray_host() { return *tray_host_; }
  void show_main() { web_->switch_to(main_window_); }
  // Switches to the popup once it is there; false when it does not come.
  bool show_popup();
  // Whether the popup window exists already.
  bool has_popup();
  // In the popup's page, where kNoteEachNotice runs: whether it shows a
  // notice holding `text`, once it does; false when none comes.
  bool popup_noted(const std::string& text);
  // Every notice it noted, as JSON text, for a failure's message.
  std::string popup_notices();

  std::string startup_log() const;
  // One page command or framework operation: "ok:<json text>" or "failed:<text>".
  std::string call(const nlohmann::json& message);
  std::string command(const std::string& name,
                      const nlohmann::json& args = nlohmann::json::object());
  // Page events from now on, as the page of the current window receives them.
  void record_events();
  std::string recorded_events();
  std::string page_text();
  bool shows(const std::string& text);
  // Clicks the first element that the selector finds; false when none.
  bool click(const std::string& selector);
  // Clicks the sidebar entry whose label holds `label`, once it is there;
  // false when none comes.
  bool open_page(const std::string& label);
  // A command's answer as JSON; a failed call is a test failure and gives null.
  nlohmann::json answer(const std::string& name,
                        const nlohmann::json& args = nlohmann::json::object());

 private:
  ProgramSession() = default;
  std::expected<void, std::string> launch(const SessionOptions& options);
  // The launch, which stretches the waits of the tests from its duration.
  std::expected<void, std::string> timed_launch(const SessionOptions& options);
  void end();

  TempFolder root_;
  std::vector<std::unique_ptr<ScopedEnvironment>> environment_;
  std::unique_ptr<TrayHost> tray_host_;
  std::optional<test::ChildProcess> driver_;
  std::unique_ptr<WebDriver> web_;
  std::string main_window_;
  std::string popup_window_;
};

std::string read_text_if_any(const std::filesystem::path& file);

// Run in the popup's page: from then on it notes each notice it shows in
// window.__notices. The popup keeps a notice 8 s, and a busy run can take
// longer than that to look.
inline constexpr const char* kNoteEachNotice = R"(
  window.__notices = [];
  new MutationObserver(() => {
    const notice = document.querySelector('.notice');
    if (notice) window.__notices.push(notice.textContent);
  }).observe(document.body, { childList: true, subtree: true, characterData: true });
  return true;
)";

// Run in a page: from then on the page's timers of a second or more (the
// lifetimes of its toasts, notices and banners) are held until
// kReleasePageLifetimes runs, so that what a test waits for stays until the
// test has looked at it, however busy the machine; shorter timers run as
// they are. The page's own lifetimes stay as users have them.
inline constexpr const char* kHoldPageLifetimes = R"(
  if (!window.__lifetimes) {
    const lifetimes = { holding: true, held: new Map(), given: new Map(), next: -1,
                        set: window.setTimeout.bind(window),
                        clear: window.clearTimeout.bind(window) };
    window.__lifetimes = lifetimes;
    window.setTimeout = (work, delay = 0, ...rest) => {
      if (!lifetimes.holding || !(Number(delay) >= 1000)) return lifetimes.set(work, delay, ...rest);
      const id = lifetimes.next--;
      lifetimes.held.set(id, [work, delay, rest]);
      return id;
    };
    window.clearTimeout = (id) => {
      if (lifetimes.held.delete(id)) return;
      lifetimes.clear(lifetimes.given.get(id) ?? id);
    };
  }
  window.__lifetimes.holding = true;
  return true;
)";

// Lets the held timers run, each its whole delay from now on.
inline constexpr const char* kReleasePageLifetimes = R"(
  const lifetimes = window.__lifetimes;
  if (lifetimes) {
    lifetimes.holding = false;
    for (const [id, [work, delay, rest]] of lifetimes.held) {
      lifetimes.given.set(id, lifetimes.set(work, delay, ...rest));
    }
    lifetimes.held.clear();
  }
  return true;
)";

// The lifetimes of the current window's page held for the life of the
// object (kHoldPageLifetimes).
class HeldPageLifetimes {
 public:
  explicit HeldPageLifetimes(ProgramSession& program) : program_(program) {
    const auto held = program_.web().execute(kHoldPageLifetimes);
    holding_ = held && *held == nlohmann::json(true);
  }
  HeldPageLifetimes(const HeldPageLifetimes&) = delete;
  HeldPageLifetimes& operator=(const HeldPageLifetimes&) = delete;
  ~HeldPageLifetimes() { (void)program_.web().execute(kReleasePageLifetimes); }
  bool holding() const { return holding_; }

 private:
  ProgramSession& program_;
  bool holding_ = false;
};

}  // namespace talvo::test
