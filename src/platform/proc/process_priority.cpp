#include "platform/proc/process_priority.h"

#include <sys/resource.h>
#include <unistd.h>

#include "platform/proc/process_ids.h"
#include "platform/proc/thread_priority.h"

namespace talvo::platform {

void set_process_priority(ProcessPriority priority) {
  const int nice_value = priority == ProcessPriority::above_normal ? -5 : 0;
  const std::expected<std::vector<std::uint32_t>, int> threads =
      list_process_ids("/proc/self/task");
  // The priority is a preference: refused, the program runs as it was.
  if (!threads) {
    (void)::setpriority(PRIO_PROCESS, 0, nice_value);
    return;
  }
  for (const std::uint32_t thread : *threads) {
    // A scan thread runs at the priority the user chose for scans.
    if (keeps_own_priority(static_cast<int>(thread))) continue;
    (void)::setpriority(PRIO_PROCESS, thread, nice_value);
  }
}

}  // namespace talvo::platform
