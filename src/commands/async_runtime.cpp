/*
 * Runs two kinds of work over one shared State guarded by a single mutex: short tasks taken from a
 * queue by a fixed set of detached task threads, and blocking jobs taken by detached threads whose
 * number grows on demand up to a cap and shrinks after an idle timeout. A job's `done` is posted
 * back as a task, so it runs on a task thread, or in place when no task thread exists. Each thread
 * holds its own shared_ptr copy of the State, and on exit it lowers its counter and signals
 * thread_ended. The destructor depends on that order: it cancels queued jobs, waits for the
 * blocking threads, and only then stops the task threads once their queue is empty.
 */
#include "commands/async_runtime.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "logs/panic_log.h"
#include "platform/base/os_error.h"
#include "store/record_decoder.h"

namespace talvo {

std::string task_cancelled_text(std::uint64_t id) {
  return fmt::format("task {} was cancelled", id);
}

std::string task_panicked_text(std::uint64_t id, std::optional<std::string_view> message) {
  if (!message) return fmt::format("task {} panicked", id);
  return fmt::format("task {} panicked with message {}", id, debug_quoted(*message));
}

// A queued blocking job; its id comes from next_job_id and appears in the cancelled or panicked
// text handed to `done`.
struct BlockingJob {
  std::uint64_t id = 0;
  std::move_only_function<void()> job;
  std::move_only_function<void(std::optional<std::string>)> done;
};

// Shared with every thread of the runtime, so that a thread that ends late
// never touches freed memory.
struct AsyncRuntime::State {
  explicit State(RuntimeOptions chosen) : options(std::move(chosen)) {}

  RuntimeOptions options;
  std::mutex mutex;

  std::condition_variable task_ready;
  std::deque<std::move_only_function<void()>> tasks;
  // Task threads that were started and have not yet exited; zero makes post_task run work in
  // place.
  std::size_t task_threads = 0;
  bool stopping_tasks = false;

  std::condition_variable job_ready;
  std::deque<BlockingJob> jobs;
  // Incremented only under the lock that a new thread must take before it can exit, so the
  // thread's own decrement can never come first.
  std::size_t blocking_threads = 0;
  // Threads now waiting for a job; spawn_blocking compares this with the queue length to choose
  // between waking a thread and starting one.
  std::size_t idle_blocking_threads = 0;
  bool stopping_jobs = false;
  std::uint64_t next_job_id = 1;

  std::condition_variable thread_ended;
};

namespace {

using State = AsyncRuntime::State;

void run_task(std::move_only_function<void()>& task) {
  run_guarded("command task", [&] { task(); });
}

void task_thread(const std::shared_ptr<State>& state) {
  for (;;) {
    std::move_only_function<void()> task;
    {
      std::unique_lock lock(state->mutex);
      // A thread leaves only when the queue is empty, so tasks and continuations still queued
      // after stopping_tasks is set all run first.
      state->task_ready.wait(lock, [&] { return state->stopping_tasks || !state->tasks.empty(); });
      if (state->tasks.empty()) {
        --state->task_threads;
        state->thread_ended.notify_all();
        return;
      }
      task = std::move(state->tasks.front());
      state->tasks.pop_front();
    }
    // Runs outside the lock so that the task can itself post more work without a deadlock.
    run_task(task);
  }
}

// With no task thread at all the work would be lost; it runs where it is
// instead (this only happens when no thread could ever be started).
void post_task(const std::shared_ptr<State>& state, std::move_only_function<void()> task) {
  {
    std::lock_guard lock(state->mutex);
    if (state->task_threads > 0) {
      state->tasks.push_back(std::move(task));
      state->task_ready.notify_one();
      return;
    }
  }
  run_task(task);
}

void finish_job(const std::shared_ptr<State>& state, BlockingJob& job,
                std::optional<std::string> failure) {
  // Moves `done` out of the job so that it runs later on a task thread, after the job and its
  // captures are gone.
  post_task(state, [done = std::move(job.done), failure = std::move(failure)]() mutable {
    done(std::move(failure));
  });
}

void run_job(const std::shared_ptr<State>& state, BlockingJob& job) {
  std::optional<std::string> failure;
  try {
    // Inside the try, so that a throw from the hook is reported like a throw from the job.
    if (state->options.before_each_job) state->options.before_each_job();
    job.job();
  } catch (const std::exception& error) {
    failure = task_panicked_text(job.id, error.what());
  } catch (...) {
    failure = task_panicked_text(job.id, std::nullopt);
  }
  job.job = nullptr;  // the job's captures (a window handle, say) go now
  finish_job(state, job, std::move(failure));
}

void blocking_thread(const std::shared_ptr<State>& state) {
  std::unique_lock lock(state->mutex);
  for (;;) {
    // Waits only when there is nothing to take; the idle count covers exactly the time spent in
    // the wait.
    if (state->jobs.empty() && !state->stopping_jobs) {
      ++state->idle_blocking_threads;
      // Returns either when it is woken, or when idle_thread_lifetime passes with the queue still
      // empty.
      state->job_ready.wait_for(lock, state->options.idle_thread_lifetime,
                                [&] { return state->stopping_jobs || !state->jobs.empty(); });
      --state->idle_blocking_threads;
    }
    // An empty queue here means the wait timed out or the runtime is stopping, and the thread
    // retires.
    if (state->jobs.empty()) {
      --state->blocking_threads;
      state->thread_ended.notify_all();
      return;
    }
    BlockingJob job = std::move(state->jobs.front());
    state->jobs.pop_front();
    // The lock is released for the job's whole run, so other jobs can be queued and taken while it
    // works.
    lock.unlock();
    run_job(state, job);
    lock.lock();
  }
}

// The system's reason when no thread could be started.
template <typename Body>
std::optional<std::string> start_thread(Body body) {
  try {
    // std::thread throws std::system_error when no thread can be started; the detached thread
    // keeps the State alive through the lambda's copy.
    std::thread(std::move(body)).detach();
    return std::nullopt;
  } catch (const std::system_error& error) {
    return platform::os_error_text(error.code().value());
  }
}

}  // namespace

AsyncRuntime::AsyncRuntime() : AsyncRuntime(RuntimeOptions{}) {}

AsyncRuntime::AsyncRuntime(RuntimeOptions options)
    : state_(std::make_shared<State>(std::move(options))) {
  // The lock is held from the start of each thread until its count is raised; the first failed
  // start ends the loop, so task_threads counts only running threads.
  for (std::size_t i = 0; i < state_->options.task_threads; ++i) {
    std::lock_guard lock(state_->mutex);
    const bool started = !start_thread([state = state_] { task_thread(state); }).has_value();
    if (!started) break;  // the tasks then run where they are posted
    ++state_->task_threads;
  }
}

AsyncRuntime::~AsyncRuntime() {
  std::deque<BlockingJob> cancelled;
  {
    std::unique_lock lock(state_->mutex);
    // Set first, so a spawn_blocking that arrives after this point cancels its job at once.
    state_->stopping_jobs = true;
    cancelled.swap(state_->jobs);
    state_->job_ready.notify_all();
  }
  // Called after the lock is released, because post_task takes the same non-recursive mutex.
  for (BlockingJob& job : cancelled) finish_job(state_, job, task_cancelled_text(job.id));
  std::unique_lock lock(state_->mutex);
  // Running jobs finish here and queue their `done`, so the task threads must still be alive at
  // this point.
  state_->thread_ended.wait(lock, [&] { return state_->blocking_threads == 0; });
  state_->stopping_tasks = true;
  state_->task_ready.notify_all();
  // The task threads exit only once the queue is empty, which includes every cancelled and
  // finished continuation.
  state_->thread_ended.wait(lock, [&] { return state_->task_threads == 0; });
}

void AsyncRuntime::spawn(std::move_only_function<void()> task) {
  post_task(state_, std::move(task));
}

void AsyncRuntime::spawn_blocking(std::move_only_function<void()> job,
                                  std::move_only_function<void(std::optional<std::string>)> done) {
  std::unique_lock lock(state_->mutex);
  // The id is consumed even when the job ends up cancelled below.
  BlockingJob entry{state_->next_job_id++, std::move(job), std::move(done)};
  if (state_->stopping_jobs) {
    lock.unlock();
    finish_job(state_, entry, task_cancelled_text(entry.id));
    return;
  }
  state_->jobs.push_back(std::move(entry));
  // Every queued job needs an idle thread of its own, or a new one.
  if (state_->jobs.size() <= state_->idle_blocking_threads) {
    state_->job_ready.notify_one();
    return;
  }
  // At the cap the job waits in the queue until a busy thread comes back for it.
  if (state_->blocking_threads >= state_->options.max_blocking_threads) return;
  const std::optional<std::string> failure =
      start_thread([state = state_] { blocking_thread(state); });
  if (!failure) {
    ++state_->blocking_threads;
    return;
  }
  if (state_->blocking_threads > 0) return;  // a running thread will take it later
  // The lock has been held since the push, so the back of the queue is the job added by this call.
  BlockingJob unrunnable = std::move(state_->jobs.back());
  state_->jobs.pop_back();
  lock.unlock();
  // The lock is released first because finish_job posts a task, and posting takes the mutex.
  finish_job(state_, unrunnable, "OS can't spawn worker thread: " + *failure);
}

// A function-local static is initialized once, even when the first calls race.
AsyncRuntime& command_runtime() {
  // Never destroyed: jobs may still run while the process ends.
  static AsyncRuntime* const runtime = new AsyncRuntime();
  return *runtime;
}

}  // namespace talvo
