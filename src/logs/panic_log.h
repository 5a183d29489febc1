#pragma once

#include <exception>
#include <source_location>
#include <string>
#include <string_view>

namespace talvo {

// Writes "PANIC: " followed by the description to the start-up log.
void log_panic(std::string_view description);

// Routes std::terminate and fatal signals to the start-up log.
void install_panic_logger();

// "what() of the exception in flight", for the panic description.
std::string describe_exception(std::exception_ptr error);

// Runs a thread body or callback so that an escaping exception is logged as a
// panic and ends only this body, never the program.
template <typename Body>
void run_guarded(std::string_view thread_name, Body&& body,
                 std::source_location where = std::source_location::current()) {
  try {
    body();
  } catch (...) {
    log_panic(std::string("thread '") + std::string(thread_name) + "' panicked at " +
              where.file_name() + ":" + std::to_string(where.line()) + ":" +
              std::to_string(where.column()) + ":\n" +
              describe_exception(std::current_exception()));
  }
}

}  // namespace talvo
