#include "e2e/program_session.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "kit/loopback_port.h"
#include "platform/ipc/instance_socket.h"

namespace talvo::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The script runs through execute_async, whose completion callback is the last argument. A
// fulfilled promise is appended to "ok:" as the page gives it, e.g. "ok:false" for window_visible.
// A rejection becomes "failed:" plus the Error's message, or the rejected value turned into text.
std::string call_script(const json& message) {
  return "const done = arguments[arguments.length - 1];"
         "window.webkit.messageHandlers.talvo.postMessage(" +
         message.dump() +
         ").then((a) => done('ok:' + a),"
         "       (e) => done('failed:' + (e instanceof Error ? e.message : String(e))));";
}

// Creates the folder with any missing parents and limits the folder itself, not its parents, to
// its owner. It returns the path so that it can build the environment table in place.
fs::path made(const fs::path& folder) {
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::owner_all);
  return folder;
}

}  // namespace

// A file that is missing, or whose existence cannot be checked, reads as empty text. Logs the
// program or driver may never have written can then go into failure messages without a second
// error.
std::string read_text_if_any(const fs::path& file) {
  std::error_code missing;
  if (!fs::exists(file, missing)) return {};
  return read_file(file);
}

std::expected<std::unique_ptr<ProgramSession>, std::string> ProgramSession::start(
    SessionOptions options) {
  // The constructor is private, so sessions are made only here.
  std::unique_ptr<ProgramSession> session(new ProgramSession());
  if (auto launched = session->timed_launch(options); !launched) {
    return std::unexpected(launched.error());
  }
  return session;
}

// A step of a test (a command, a page drawn, a notice) asks less of the
// program than its whole start, with WebKit's processes and the first page:
// the waits get three starts' time as this machine runs it now.
std::expected<void, std::string> ProgramSession::timed_launch(const SessionOptions& options) {
  // Only a successful launch stretches the waits. The duration is rounded up to whole seconds
  // before tripling: a 4.2 s launch gives 5 s and stretches patience by 15 s.
  const auto started = std::chrono::steady_clock::now();
  auto launched = launch(options);
  if (launched) {
    stretch_patience(
        3 * std::chrono::ceil<std::chrono::seconds>(std::chrono::steady_clock::now() - started));
  }
  return launched;
}

std::expected<void, std::string> ProgramSession::launch(const SessionOptions& options) {
  // Nothing listens on this free port, so the update service address set below reaches a closed
  // port.
  const auto closed_port = test::free_loopback_port();
  if (!closed_port) return std::unexpected(closed_port.error());
  // The program finds this file through TALVO_HOSTS_FILE; it maps only localhost.
  root_.write("hosts", "127.0.0.1 localhost\n");
  // A scan just done: the health monitor's first pass, 30 s after the start,
  // would otherwise offer its scan reminder in place of the notice under test.
  std::filesystem::create_directories(root_ / "data" / "TALVO");
  root_.write("data/TALVO/stats.json",
              R"({"files_scanned":0,"threats_blocked":0,"last_scan_epoch":)" +
                  std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count()) +
                  "}");
  // TEMP, TMP and TMPDIR share one folder; making it three times is harmless.
  std::map<std::string, std::string> variables = {
      {"HOME", made(root_ / "home")},
      {"LOCALAPPDATA", made(root_ / "data")},
      {"XDG_DATA_HOME", made(root_ / "home" / ".local" / "share")},
      {"XDG_CONFIG_HOME", made(root_ / "home" / ".config")},
      {"XDG_CACHE_HOME", made(root_ / "home" / ".cache")},
      {"XDG_RUNTIME_DIR", made(root_ / "run")},
      {"TEMP", made(root_ / "tmp")},
      {"TMP", made(root_ / "tmp")},
      {"TMPDIR", made(root_ / "tmp")},
      {"TALVO_HOSTS_FILE", root_ / "hosts"},
      {"TALVO_API_BASE", "http://127.0.0.1:" + std::to_string(*closed_port) + "/api/v1"},
      {"TALVO_WEBDRIVER", "1"},
      {"NO_AT_BRIDGE", "1"},
  };
  // A caller's value replaces the session's default of the same name.
  for (const auto& [name, value] : options.environment) variables[name] = value;
  // Every variable is set before prepare runs and before the driver starts. end drops these
  // objects last first.
  for (const auto& [name, value] : variables) {
    environment_.push_back(std::make_unique<ScopedEnvironment>(name, value));
  }
  if (options.prepare) options.prepare(root_.path());

  // The tray host comes up before the driver, so the panel is on the bus before the program builds
  // its tray.
  auto host = TrayHost::start();
  if (!host) return std::unexpected("panel: " + host.error());
  tray_host_ = std::move(*host);

  const auto port = test::free_loopback_port();
  if (!port) return std::unexpected(port.error());
  auto driver = test::ChildProcess::start(TALVO_WEBDRIVER_PATH, {"--port=" + std::to_string(*port)},
                                          root_ / "driver.log");
  if (!driver) return std::unexpected(driver.error());
  driver_.emplace(std::move(*driver));
  web_ = std::make_unique<WebDriver>(*port);
  // When the driver never answers, its log becomes the error text.
  if (!eventually([&] { return web_->ready(); })) {
    return std::unexpected("driver: " + read_text_if_any(root_ / "driver.log"));
  }
  const auto session = web_->start_session(
      options.program.empty() ? std::string(TALVO_PROGRAM_PATH) : options.program,
      options.arguments);
  if (!session) {
    return std::unexpected(session.error() + "\n" + read_text_if_any(root_ / "driver.log"));
  }
  // The main window's handle is kept first, so any other handle seen later is taken to be the
  // popup.
  main_window_ = web_->current_window();
  // Without the popup made at start, nothing else waits for the main page:
  // a command sent while it still loads would be lost with the old document.
  const auto loaded = [&] {
    const auto state = web_->execute("return document.readyState;");
    return state && *state == json("complete");
  };
  if (!eventually(loaded)) return std::unexpected("the main page did not load");
  return {};
}

// The popup is made with the first notice that passes.
bool ProgramSession::show_popup() {
  // The handle is looked up once and then cached. If several other handles exist, the last one
  // listed wins.
  if (popup_window_.empty()) {
    const bool came = eventually([&] {
      for (const std::string& handle : web_->window_handles()) {
        if (handle != main_window_) popup_window_ = handle;
      }
      return !popup_window_.empty();
    });
    if (!came) return false;
  }
  web_->switch_to(popup_window_);
  return true;
}

// Any handle beyond the main window's counts as the popup.
bool ProgramSession::has_popup() {
  return web_->window_handles().size() > 1;
}

bool ProgramSession::popup_noted(const std::string& text) {
  const std::string script =
      "return window.__notices.some((text) => text.includes(" + json(text).dump() + "));";
  return eventually([&] {
    const auto seen = web_->execute(script);
    return seen && *seen == json(true);
  });
}

std::string ProgramSession::popup_notices() {
  return web_->execute("return JSON.stringify(window.__notices);").value_or("");
}

// The driver session ends before the driver process stops, since the session is what closes the
// program's windows. The popup handle is cleared so that a relaunch looks for it again. Each step
// checks or resets its member, so calling this twice is harmless.
void ProgramSession::end() {
  if (web_) web_->end_session();  // closing the windows ends the program
  if (driver_) driver_->stop();
  web_.reset();
  driver_.reset();
  tray_host_.reset();
  popup_window_.clear();
  while (!environment_.empty()) environment_.pop_back();
}

ProgramSession::~ProgramSession() {
  end();
}

std::expected<void, std::string> ProgramSession::restart(const SessionOptions& options) {
  end();
  // The listener of the ended program, or its file when it was killed, is
  // gone once a listener of our own can take the name.
  const fs::path socket = root_ / "run" / "com.example.talvo.sock";
  if (!eventually([&] { return platform::InstanceListener::open(socket).has_value(); })) {
    return std::unexpected("the ended program still holds " + socket.string());
  }
  return timed_launch(options);
}

std::string ProgramSession::startup_log() const {
  return read_text_if_any(data_folder() / "startup.log");
}

// A driver error, or an answer that is not a string, becomes "no answer: …". Callers comparing
// against "ok:…" then fail with readable text.
std::string ProgramSession::call(const json& message) {
  const auto answer = web_->execute_async(call_script(message));
  if (!answer) return "no answer: " + answer.error();
  return answer->is_string() ? answer->get<std::string>() : "no answer: " + answer->dump();
}

std::string ProgramSession::command(const std::string& name, const json& args) {
  return call({{"cmd", name}, {"args", args}});
}

// Each call starts the list afresh.
void ProgramSession::record_events() {
  (void)web_->execute(
      "window.__talvoEvents = [];"
      "window.addEventListener('talvo:event', (e) => window.__talvoEvents.push(e.detail));"
      "return 0;");
}

std::string ProgramSession::recorded_events() {
  const auto seen = web_->execute("return JSON.stringify(window.__talvoEvents);");
  return seen && seen->is_string() ? seen->get<std::string>() : "";
}

std::string ProgramSession::page_text() {
  const auto text = web_->execute("return document.body.innerText;");
  return text && text->is_string() ? text->get<std::string>() : "";
}

bool ProgramSession::shows(const std::string& text) {
  return page_text().find(text) != std::string::npos;
}

bool ProgramSession::click(const std::string& selector) {
  const auto clicked =
      web_->execute("const target = document.querySelector(" + json(selector).dump() +
                    ");"
                    "if (!target) return false; target.click(); return true;");
  return clicked && *clicked == json(true);
}

// Retries until an entry holding the label exists and has been clicked.
bool ProgramSession::open_page(const std::string& label) {
  // The sidebar comes with the page's first render, which a busy run delays.
  return eventually([&] {
    const auto clicked = web_->execute(
        "const entry = [...document.querySelectorAll('.nav-entry')]"
        "  .find((button) => button.textContent.includes(" +
        json(label).dump() +
        "));"
        "if (!entry) return false; entry.click(); return true;");
    return clicked && *clicked == json(true);
  });
}

// Strips the three-character "ok:" prefix and parses the rest, e.g. "ok:\"1.0.7\"" gives the JSON
// string "1.0.7". A failed call adds a non-fatal test failure and returns null.
json ProgramSession::answer(const std::string& name, const json& args) {
  const std::string text = command(name, args);
  if (!text.starts_with("ok:")) {
    ADD_FAILURE() << name << ": " << text;
    return json();
  }
  return json::parse(text.substr(3));
}

}  // namespace talvo::test
