/*
 * Runs a function on a new pthread with a chosen stack size and blocks until it ends. The pthread
 * calls return their error code instead of setting errno, so the code goes straight to
 * os_error_text.
 */
#include "platform/base/stack_thread.h"

#include <pthread.h>

#include "platform/base/os_error.h"

namespace talvo::platform {
namespace {

void* run_work(void* work) {
  (*static_cast<std::function<void()>*>(work))();
  return nullptr;
}

}  // namespace

std::expected<void, std::string> run_on_thread_with_stack(std::size_t stack_bytes,
                                                          std::function<void()> work) {
  pthread_attr_t attributes;
  if (const int code = pthread_attr_init(&attributes); code != 0) {
    return std::unexpected(os_error_text(code));
  }
  int code = pthread_attr_setstacksize(&attributes, stack_bytes);
  pthread_t thread{};
  // &work stays valid for the thread's whole run because pthread_join below waits before work
  // leaves scope.
  if (code == 0) code = pthread_create(&thread, &attributes, run_work, &work);
  // Runs on every path once init has succeeded, including when setting the size failed.
  pthread_attr_destroy(&attributes);
  if (code != 0) return std::unexpected(os_error_text(code));
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace talvo::platform
