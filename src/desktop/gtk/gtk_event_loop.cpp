#include "desktop/gtk/gtk_event_loop.h"

#include <glib.h>

namespace talvo::desktop {
namespace {

gboolean drain_queue(gpointer loop) {
  return static_cast<GtkEventLoop*>(loop)->drain() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

}  // namespace

GtkEventLoop::GtkEventLoop() : owner_(std::this_thread::get_id()) {}

GtkEventLoop::~GtkEventLoop() {
  stop();
}

bool GtkEventLoop::post(std::move_only_function<void()> work) {
  std::lock_guard lock(mutex_);
  if (stopped_) return false;
  queue_.push_back(std::move(work));
  if (!scheduled_) {
    scheduled_ = true;
    g_idle_add_full(G_PRIORITY_DEFAULT, drain_queue, this, nullptr);
  }
  return true;
}

bool GtkEventLoop::is_loop_thread() const {
  return std::this_thread::get_id() == owner_;
}

void GtkEventLoop::stop() {
  std::deque<std::move_only_function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    dropped.swap(queue_);
  }
  // Dropped outside the lock: dropping work may post (and be refused).
}

bool GtkEventLoop::drain() {
  // Only what was queued on entry, so that the toolkit's own events get their
  // turn between batches.
  std::deque<std::move_only_function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(queue_);
  }
  for (auto& work : batch) {
    try {
      work();
    } catch (...) {
      // Posted work catches its own failures; nothing may reach the toolkit.
    }
  }
  std::lock_guard lock(mutex_);
  scheduled_ = !queue_.empty() && !stopped_;
  return scheduled_;
}

}  // namespace talvo::desktop
