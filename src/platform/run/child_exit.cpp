#include "platform/run/child_exit.h"

#include <sys/wait.h>

#include <cerrno>

#include "platform/base/os_error.h"

namespace talvo::platform {

int exit_code_of(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  // Stopped or continued: reported only to a wait that asks for it.
  return 128;
}

std::expected<int, std::string> reap_child(int pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return last_os_failure();
  }
  return exit_code_of(status);
}

}  // namespace talvo::platform
