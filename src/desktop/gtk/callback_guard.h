#pragma once

#include <functional>
#include <string_view>

namespace talvo::desktop {

// Where a toolkit callback that broke is reported (the program's panic log).
using CallbackFailureLog = std::function<void(std::string_view description)>;
void set_callback_failure_log(CallbackFailureLog log);
void report_callback_failure(std::string_view callback);

// Runs a toolkit callback's body: nothing may unwind into C code, so whatever
// it throws is reported and dropped.
template <typename Body>
void guarded_callback(Body&& body, std::string_view callback = "toolkit callback") noexcept {
  try {
    body();
  } catch (...) {
    report_callback_failure(callback);
  }
}

}  // namespace talvo::desktop
