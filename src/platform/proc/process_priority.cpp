#include "platform/proc/process_priority.h"

#include <sys/resource.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <system_error>

#include "platform/proc/thread_priority.h"

namespace talvo::platform {

void set_process_priority(ProcessPriority priority) {
  const int nice_value = priority == ProcessPriority::above_normal ? -5 : 0;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    const std::string name = task.path().filename().string();
    id_t thread = 0;
    const auto [end, failure] = std::from_chars(name.data(), name.data() + name.size(), thread);
    if (failure != std::errc() || end != name.data() + name.size()) continue;
    // A scan thread runs at the priority the user chose for scans.
    if (keeps_own_priority(static_cast<int>(thread))) continue;
    (void)::setpriority(PRIO_PROCESS, thread, nice_value);
  }
  if (error) (void)::setpriority(PRIO_PROCESS, 0, nice_value);
}

}  // namespace talvo::platform
