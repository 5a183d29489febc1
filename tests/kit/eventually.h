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

}  // namespace talvo::test
