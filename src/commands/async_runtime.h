#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace talvo {

// How a blocking job that did not return is described; `id` is the runtime's
// number of the job.
std::string task_cancelled_text(std::uint64_t id);
std::string task_panicked_text(std::uint64_t id, std::optional<std::string_view> message);

struct RuntimeOptions {
  std::size_t task_threads = 2;
  // The blocking pool grows on demand up to this many threads; a job beyond
  // that waits in the queue, and the caller never does.
  std::size_t max_blocking_threads = 512;
  std::chrono::milliseconds idle_thread_lifetime{10'000};
  // Test seam: runs on the blocking thread before each job; what it throws
  // counts as the job's own failure.
  std::function<void()> before_each_job;
};

// The asynchronous runtime of the commands: a few task threads that never
// block, and a pool of blocking threads that runs each job on a thread of its
// own, so that a long scan never holds up another command.
class AsyncRuntime {
 public:
  AsyncRuntime();
  explicit AsyncRuntime(RuntimeOptions options);
  AsyncRuntime(const AsyncRuntime&) = delete;
  AsyncRuntime& operator=(const AsyncRuntime&) = delete;
  // Waits for running jobs; queued jobs end as cancelled, and every task and
  // continuation still queued runs before the threads stop.
  ~AsyncRuntime();

  // Runs the task on a task thread. A task never waits.
  void spawn(std::move_only_function<void()> task);

  // Runs the job on a blocking thread, then `done` on a task thread with
  // nothing, or the text of a job that did not return: it threw ("panicked"),
  // it was dropped before it ran ("cancelled"), or no thread could be started.
  void spawn_blocking(std::move_only_function<void()> job,
                      std::move_only_function<void(std::optional<std::string>)> done);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// The job's value, or the runtime text of a job that did not return.
template <typename Result>
using JobOutcome = std::expected<Result, std::string>;

template <typename Result>
void run_blocking(AsyncRuntime& runtime, std::move_only_function<Result()> job,
                  std::move_only_function<void(JobOutcome<Result>)> then) {
  auto value = std::make_shared<std::optional<Result>>();
  runtime.spawn_blocking(
      [value, job = std::move(job)]() mutable { value->emplace(job()); },
      [value, then = std::move(then)](std::optional<std::string> failure) mutable {
        if (failure) {
          then(std::unexpected(std::move(*failure)));
        } else {
          then(std::move(**value));
        }
      });
}

// The process-wide runtime of the page commands; it lives until the process ends.
AsyncRuntime& command_runtime();

}  // namespace talvo
