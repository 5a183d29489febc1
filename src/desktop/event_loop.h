#pragma once

#include <expected>
#include <functional>
#include <future>
#include <string>
#include <type_traits>

namespace talvo::desktop {

// The thread that owns the windows. Work posted from other threads runs there
// one item at a time, in posting order.
class EventLoop {
 public:
  virtual ~EventLoop() = default;
  // False when the loop has stopped; the work is then dropped unrun.
  virtual bool post(std::move_only_function<void()> work) = 0;
  virtual bool is_loop_thread() const = 0;
};

inline constexpr const char* kEventLoopStopped = "the event loop is not running";

// Runs a window request on the loop thread and hands back its result: at once
// when already there (waiting for the loop from the loop itself would never
// end), else posted behind the earlier requests and waited for. `work` returns
// std::expected<T, std::string> and must not throw.
template <typename Work>
std::invoke_result_t<Work&> run_on_loop(EventLoop& loop, Work&& work) {
  using Result = std::invoke_result_t<Work&>;
  if (loop.is_loop_thread()) return work();
  std::promise<Result> promise;
  std::future<Result> future = promise.get_future();
  // The promise travels with the work: work dropped unrun breaks it and wakes us.
  const bool posted =
      loop.post([&work, promise = std::move(promise)]() mutable { promise.set_value(work()); });
  if (!posted) return std::unexpected(std::string(kEventLoopStopped));
  try {
    return future.get();
  } catch (const std::future_error&) {
    return std::unexpected(std::string(kEventLoopStopped));
  }
}

}  // namespace talvo::desktop
