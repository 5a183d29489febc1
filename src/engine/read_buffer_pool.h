#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

#include "platform/files/file_head.h"

namespace talvo {

// Buffers for the large files of a parallel scan, shared by its workers under
// a byte budget, so that memory stays near the budget whatever the number of
// workers. A worker alone may always take one, so with a budget of at least
// the read cap every file fits and no worker waits for ever.
class ReadBufferPool {
 public:
  struct Lease {
    platform::ReadBuffer buffer;
    std::size_t charged = 0;
  };

  explicit ReadBufferPool(std::size_t budget) : budget_(budget) {}

  // Waits until `size` more bytes fit in the budget, or nothing is out.
  Lease take(std::size_t size);
  void give_back(Lease lease);

 private:
  bool fits(std::size_t size) const { return out_ == 0 || out_ + size <= budget_; }
  std::size_t kept_bytes() const;

  std::size_t budget_;
  std::mutex mutex_;
  std::condition_variable returned_;
  std::size_t out_ = 0;  // bytes charged to the leases out
  std::vector<platform::ReadBuffer> kept_;
};

}  // namespace talvo
