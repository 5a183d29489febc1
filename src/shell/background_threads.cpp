/*
 * Starts detached named threads and ends the process on a fatal report, logging it to the panic
 * log and exiting with code 101.
 */
#include "shell/background_threads.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "logs/panic_log.h"

namespace talvo {

void stop_with_panic(std::string_view thread, std::string_view message,
                     std::source_location where) {
  log_panic(fmt::format("thread '{}' panicked at {}:{}:{}:\n{}", thread, where.file_name(),
                        where.line(), where.column(), message));
  // _Exit runs no exit handlers and flushes no streams, so all C streams are flushed first.
  std::fflush(nullptr);
  std::_Exit(101);
}

void spawn_background_thread(std::string_view name, std::function<void()> body,
                             std::source_location where) {
  try {
    // The name is copied, as the view may not outlive the call.
    std::thread([name = std::string(name), body = std::move(body)] {
      run_guarded(name, body);
    }).detach();
  } catch (const std::system_error& error) {
    stop_with_panic("main", fmt::format("failed to spawn thread: {}", error.what()), where);
  }
}

}  // namespace talvo
