#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace talvo::test {

namespace detail {
inline std::atomic<std::chrono::seconds::rep> patience_seconds{60};
}  // namespace detail

// How long a wait below gives up after: 60 s, which only keeps a fault from
// hanging the run. A suite that drives a slow program stretches it from what
// that program took to start on this machine now (ProgramSession), so that a
// busy machine slows its waits down with the program instead of failing them.
inline std::chrono::seconds patience() {
  return std::chrono::seconds(detail::patience_seconds.load());
}

inline void stretch_patience(std::chrono::seconds at_least) {
  auto current = detail::patience_seconds.load();
  while (current < at_least.count() &&
         !detail::patience_seconds.compare_exchange_weak(current, at_least.count())) {
  }
}

namespace detail {
// From 20 ms up to a quarter of a second: a long wait whose check asks a
// program something (a command through the driver) leaves that program the
// processor time to get there.
inline void pause_before_next_check(std::chrono::milliseconds& pause) {
  std::this_thread::sleep_for(pause);
  pause = std::min(pause * 3 / 2, std::chrono::milliseconds(250));
}
}  // namespace detail

// Checks the condition again and again until it holds; false when it still
// does not once the patience has run out.
template <typename Condition>
bool eventually(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + patience();
  std::chrono::milliseconds pause(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    detail::pause_before_next_check(pause);
  }
  return true;
}

// The same for long work that shows its progress: gives up only once the
// progress has stood still for the whole patience, so that a loaded machine
// is no fault.
template <typename Condition, typename Progress>
bool eventually_while_progressing(Condition condition, Progress progress) {
  auto last = progress();
  auto deadline = std::chrono::steady_clock::now() + patience();
  std::chrono::milliseconds pause(20);
  while (!condition()) {
    const auto current = progress();
    if (current != last) {
      last = current;
      deadline = std::chrono::steady_clock::now() + patience();
    } else if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    detail::pause_before_next_check(pause);
  }
  return true;
}

}  // namespace talvo::test
