#pragma once

#include <chrono>
#include <thread>

namespace talvo::test {

// Checks the condition again and again until it holds; false when it still
// does not after 60 s, which only keeps a fault from hanging the run.
template <typename Condition>
bool eventually(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The same for long work that shows its progress: gives up only once the
// progress has stood still for 60 s, so that a loaded machine is no fault.
template <typename Condition, typename Progress>
bool eventually_while_progressing(Condition condition, Progress progress) {
  auto last = progress();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    const auto current = progress();
    if (current != last) {
      last = current;
      deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    } else if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace talvo::test
