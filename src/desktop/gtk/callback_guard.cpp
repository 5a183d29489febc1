/*
 * Keeps one process-wide failure log, replaced under a mutex, and turns the exception in flight
 * into a line for it.
 */
#include "desktop/gtk/callback_guard.h"

#include <exception>
#include <mutex>
#include <string>

namespace talvo::desktop {
namespace {

std::mutex log_lock;
CallbackFailureLog failure_log;

// Rethrows the exception being handled, so it may only be called from inside a catch handler.
std::string current_failure() {
  try {
    throw;
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "unknown exception";
  }
}

}  // namespace

void set_callback_failure_log(CallbackFailureLog log) {
  std::lock_guard lock(log_lock);
  failure_log = std::move(log);
}

void report_callback_failure(std::string_view callback) {
  try {
    const std::string description = std::string(callback) + " failed: " + current_failure();
    // The log runs with the mutex held, so it must not call set_callback_failure_log.
    std::lock_guard lock(log_lock);
    if (failure_log) failure_log(description);
  } catch (...) {
  }
}

}  // namespace talvo::desktop
