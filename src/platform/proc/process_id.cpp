/*
 * Returns the calling process's id from getpid, narrowed to an int.
 */
#include "platform/proc/process_id.h"

#include <unistd.h>

namespace talvo::platform {

int current_process_id() {
  return static_cast<int>(::getpid());
}

}  // namespace talvo::platform
