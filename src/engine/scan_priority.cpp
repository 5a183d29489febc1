/*
 * Maps the settings' priority text to a thread priority and runs scan bodies at it. A priority
 * other than normal is applied on a fresh thread that the caller joins, so the calling thread
 * keeps its own priority.
 */
#include "engine/scan_priority.h"

#include <exception>
#include <system_error>
#include <thread>

namespace talvo {

platform::ThreadPriority scan_priority(const Settings& settings) {
  if (settings.scan_priority == "low") return platform::ThreadPriority::low;
  if (settings.scan_priority == "high") return platform::ThreadPriority::high;
  return platform::ThreadPriority::normal;
}

void run_at_scan_priority(const std::function<void()>& body) {
  run_at_priority(scan_priority(settings_get()), body);
}

void run_at_priority(platform::ThreadPriority priority, const std::function<void()>& body) {
  if (priority == platform::ThreadPriority::normal) {
    body();
    return;
  }
  // Set on the worker and read only after join, so the two threads never touch it at once.
  std::exception_ptr failure;
  try {
    std::thread scan([&] {
      platform::apply_thread_priority(priority);
      try {
        body();
      } catch (...) {
        failure = std::current_exception();
      }
    });
    scan.join();
  } catch (const std::system_error&) {
    body();
    return;
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace talvo
