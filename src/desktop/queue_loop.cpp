#include "desktop/queue_loop.h"

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace talvo::desktop {

// Shared with the loop thread, so that the thread may outlive the object when
// the last owner lets go on the loop thread itself.
struct QueueLoop::State {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::move_only_function<void()>> queue;
  bool stopping = false;
  std::thread thread;
  std::thread::id thread_id;
};

namespace {

void run_loop(const std::shared_ptr<QueueLoop::State>& state) {
  for (;;) {
    std::move_only_function<void()> work;
    {
      std::unique_lock lock(state->mutex);
      state->wake.wait(lock, [&] { return state->stopping || !state->queue.empty(); });
      if (state->queue.empty()) return;
      work = std::move(state->queue.front());
      state->queue.pop_front();
    }
    try {
      work();
    } catch (...) {
      // Work posted here catches its own failures; nothing may end the loop.
    }
  }
}

}  // namespace

QueueLoop::QueueLoop() : state_(std::make_shared<State>()) {
  std::lock_guard lock(state_->mutex);
  state_->thread = std::thread([state = state_] { run_loop(state); });
  state_->thread_id = state_->thread.get_id();
}

QueueLoop::~QueueLoop() {
  stop();
}

bool QueueLoop::post(std::move_only_function<void()> work) {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->stopping) return false;
    state_->queue.push_back(std::move(work));
  }
  state_->wake.notify_one();
  return true;
}

bool QueueLoop::is_loop_thread() const {
  std::lock_guard lock(state_->mutex);
  return std::this_thread::get_id() == state_->thread_id;
}

void QueueLoop::settle() {
  if (is_loop_thread()) return;
  std::promise<void> done;
  std::future<void> finished = done.get_future();
  if (!post([&done] { done.set_value(); })) return;
  finished.wait();
}

void QueueLoop::stop() {
  std::thread thread;
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    thread = std::move(state_->thread);
  }
  state_->wake.notify_one();
  if (!thread.joinable()) return;
  if (thread.get_id() == std::this_thread::get_id()) {
    thread.detach();  // cannot wait for itself; the thread holds the state
  } else {
    thread.join();
  }
}

}  // namespace talvo::desktop
