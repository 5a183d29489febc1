/*
 * Sends uncaught exceptions, std::terminate and fatal signals to the start-up log as lines
 * prefixed "PANIC: ". install_panic_logger sets the terminate handler and the signal log. The
 * terminate handler and run_guarded both turn the exception in flight into text through
 * describe_exception.
 */
#include "logs/panic_log.h"

#include <cstdlib>

#include "logs/startup_log.h"
#include "platform/proc/fatal_signals.h"
#include "store/data_folder.h"

namespace talvo {
namespace {

[[noreturn]] void log_termination() {
  // current_exception is null when std::terminate was called with no exception active.
  const std::exception_ptr error = std::current_exception();
  log_panic(error ? "uncaught exception: " + describe_exception(error)
                  : std::string("std::terminate called without an exception"));
  platform::abort_without_signal_log();
}

}  // namespace

void log_panic(std::string_view description) {
  log_startup(std::string("PANIC: ") + std::string(description));
}

std::string describe_exception(std::exception_ptr error) {
  try {
    // Rethrowing is the only way to reach what(). Anything not derived from std::exception reads
    // "unknown exception".
    std::rethrow_exception(error);
  } catch (const std::exception& exception) {
    return exception.what();
  } catch (...) {
    return "unknown exception";
  }
}

// Where the start-up log is refused, its lines go to standard error.
void install_panic_logger() {
  // The handler logs, then aborts the process.
  std::set_terminate(log_termination);
  const std::filesystem::path log = startup_log_path();
  platform::install_fatal_signal_log(refused_store_path(log) ? std::filesystem::path() : log);
}

}  // namespace talvo
