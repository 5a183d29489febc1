#include "platform/proc/thread_priority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "platform/base/os_error.h"

namespace talvo::platform {
namespace {

// The kernel's ioprio encoding; the uapi header is not on every system.
constexpr int kIoprioWhoProcess = 1;
constexpr int kIoprioClassShift = 13;

int own_thread_id() {
  return static_cast<int>(::gettid());
}

std::mutex marked_mutex;
std::set<int>& marked_threads() {
  static std::set<int> threads;
  return threads;
}

// Drops the mark when the thread ends: its id may be given to another one.
struct ThreadMark {
  int id = 0;
  ~ThreadMark() {
    if (id == 0) return;
    std::lock_guard lock(marked_mutex);
    marked_threads().erase(id);
  }
};

void mark_calling_thread() {
  thread_local ThreadMark mark;
  if (mark.id != 0) return;
  mark.id = own_thread_id();
  std::lock_guard lock(marked_mutex);
  marked_threads().insert(mark.id);
}

int current_nice() {
  errno = 0;
  const int value = ::getpriority(PRIO_PROCESS, static_cast<id_t>(own_thread_id()));
  return errno == 0 ? value : 0;
}

// Both are preferences: refused, the thread runs as it was.
void set_nice(int value) {
  (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(own_thread_id()), value);
}

void set_idle_io() {
  (void)::syscall(SYS_ioprio_set, kIoprioWhoProcess, own_thread_id(),
                  kIdleIoClass << kIoprioClassShift);
}

}  // namespace

void apply_thread_priority(ThreadPriority priority) {
  if (priority == ThreadPriority::normal) return;
  mark_calling_thread();
  if (priority == ThreadPriority::low) {
    set_nice(std::max(current_nice(), kLowNice));
    set_idle_io();
    return;
  }
  // Refused without the right to raise it: the thread keeps its value.
  if (current_nice() > kHighNice) set_nice(kHighNice);
}

std::expected<ThreadPriorityReading, std::string> read_thread_priority() {
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(own_thread_id()));
  if (errno != 0) return std::unexpected(os_error_text(errno));
  const long io = ::syscall(SYS_ioprio_get, kIoprioWhoProcess, own_thread_id());
  if (io < 0) return std::unexpected(os_error_text(errno));
  return ThreadPriorityReading{.nice = nice, .io_class = static_cast<int>(io >> kIoprioClassShift)};
}

bool may_raise_priority() {
  bool allowed = false;
  try {
    std::thread probe([&] {
      if (current_nice() <= kHighNice) {
        allowed = true;
        return;
      }
      allowed = ::setpriority(PRIO_PROCESS, static_cast<id_t>(own_thread_id()), kHighNice) == 0;
    });
    probe.join();
  } catch (const std::system_error&) {
    return false;  // no thread to try on: nothing says the right is there
  }
  return allowed;
}

bool keeps_own_priority(int thread_id) {
  std::lock_guard lock(marked_mutex);
  return marked_threads().contains(thread_id);
}

}  // namespace talvo::platform
