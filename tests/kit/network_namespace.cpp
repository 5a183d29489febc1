/*
 * Compares this process's network namespace link under /proc with its parent's. Different link
 * targets mean the process is in a namespace of its own.
 */
#include "kit/network_namespace.h"

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace talvo::test {

bool in_private_network_namespace() {
  std::error_code own_error;
  std::error_code parent_error;
  const auto own = std::filesystem::read_symlink("/proc/self/ns/net", own_error);
  const auto parent = std::filesystem::read_symlink(
      "/proc/" + std::to_string(::getppid()) + "/ns/net", parent_error);
  // If either link cannot be read, the answer is false, so the firewall cases do not run.
  return !own_error && !parent_error && own != parent;
}

}  // namespace talvo::test
