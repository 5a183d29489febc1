/*
 * Keeps one process-wide count of scan runs under a mutex. Each RunningScan adds one for its
 * lifetime. When one ends, waiters are woken, so wait_for_running_scans returns once the count is
 * zero.
 */
#include "engine/running_scans.h"

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace talvo {
namespace {

struct Runs {
  std::mutex mutex;
  std::condition_variable ended;
  std::size_t count = 0;
};

Runs& runs() {
  static Runs instance;
  return instance;
}

}  // namespace

RunningScan::RunningScan() {
  std::lock_guard lock(runs().mutex);
  ++runs().count;
}

RunningScan::~RunningScan() {
  Runs& all = runs();
  {
    std::lock_guard lock(all.mutex);
    --all.count;
  }
  // Waiters are woken after the lock is released; each one checks the count again itself.
  all.ended.notify_all();
}

bool wait_for_running_scans(std::chrono::milliseconds timeout) {
  Runs& all = runs();
  std::unique_lock lock(all.mutex);
  return all.ended.wait_for(lock, timeout, [&] { return all.count == 0; });
}

}  // namespace talvo
