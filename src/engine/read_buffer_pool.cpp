#include "engine/read_buffer_pool.h"

#include <algorithm>
#include <utility>

namespace talvo {

std::size_t ReadBufferPool::kept_bytes() const {
  std::size_t total = 0;
  for (const platform::ReadBuffer& buffer : kept_) total += buffer.capacity();
  return total;
}

ReadBufferPool::Lease ReadBufferPool::take(std::size_t size) {
  std::unique_lock lock(mutex_);
  returned_.wait(lock, [&] { return fits(size); });
  // The smallest kept buffer that holds the file, when it fits the budget too.
  auto best = kept_.end();
  for (auto it = kept_.begin(); it != kept_.end(); ++it) {
    if (it->capacity() < size || !fits(it->capacity())) continue;
    if (best == kept_.end() || it->capacity() < best->capacity()) best = it;
  }
  Lease lease;
  if (best != kept_.end()) {
    lease.buffer = std::move(*best);
    kept_.erase(best);
    lease.charged = lease.buffer.capacity();
  } else {
    lease.charged = size;
    // A new block: kept ones make room so that all held stays in the budget.
    while (!kept_.empty() && out_ + size + kept_bytes() > budget_) kept_.pop_back();
  }
  out_ += lease.charged;
  return lease;
}

void ReadBufferPool::give_back(Lease lease) {
  {
    const std::lock_guard lock(mutex_);
    out_ -= lease.charged;
    const std::size_t capacity = lease.buffer.capacity();
    if (out_ + kept_bytes() + capacity <= budget_) kept_.push_back(std::move(lease.buffer));
  }
  returned_.notify_all();
}

}  // namespace talvo
