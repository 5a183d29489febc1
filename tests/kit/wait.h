#pragma once

#include <chrono>
#include <future>

#include <gtest/gtest.h>

namespace talvo::test {

// Waits for a result that another thread delivers. The limit only keeps a
// deadlock from hanging the run; it is no measure of speed.
template <typename T>
T wait_for_result(std::future<T>& future) {
  if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    ADD_FAILURE() << "no result after 60 s: the code under test is stuck";
    return T{};
  }
  return future.get();
}

}  // namespace talvo::test
