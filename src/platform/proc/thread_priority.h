#pragma once

#include <expected>
#include <string>

namespace talvo::platform {

// How hard a scan thread competes for the processor and the disk.
enum class ThreadPriority { low, normal, high };

// The calling thread's scheduling as the kernel keeps it per thread.
struct ThreadPriorityReading {
  int nice = 0;
  int io_class = 0;  // 0 none (follows the nice value), 1 real time, 2 best effort, 3 idle

  bool operator==(const ThreadPriorityReading&) const = default;
};

inline constexpr int kIdleIoClass = 3;
inline constexpr int kLowNice = 10;
inline constexpr int kHighNice = -5;

// Sets the calling thread's priority; threads it starts afterwards inherit it.
// Low is nice 10 (or the nicer value the thread already has) and the idle I/O
// class; high is nice -5 where the process may raise its priority, else
// nothing changes; normal changes nothing. A thread cannot raise its priority
// again without that right, so only threads of their own are lowered. The
// thread is also kept out of set_process_priority's changes.
void apply_thread_priority(ThreadPriority priority);

std::expected<ThreadPriorityReading, std::string> read_thread_priority();

// Whether a thread of this process may take the high priority: tried on a
// thread of its own that ends at once, so that the answer is the kernel's
// (root, CAP_SYS_NICE, RLIMIT_NICE) and no thread of the caller changes.
bool may_raise_priority();

// True for a thread whose priority apply_thread_priority chose; such a thread
// forgets the mark when it ends.
bool keeps_own_priority(int thread_id);

}  // namespace talvo::platform
