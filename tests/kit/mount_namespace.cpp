/*
 * Compares this process's mount namespace link under /proc with its parent's. The links name the
 * namespace, so differing targets mean the process has a namespace of its own.
 */
#include "kit/mount_namespace.h"

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace talvo::test {

bool in_private_mount_namespace() {
  namespace fs = std::filesystem;
  std::error_code mine_error;
  std::error_code parent_error;
  const fs::path mine = fs::read_symlink("/proc/self/ns/mnt", mine_error);
  const fs::path parent =
      fs::read_symlink("/proc/" + std::to_string(::getppid()) + "/ns/mnt", parent_error);
  // If either link cannot be read, the answer is false.
  return !mine_error && !parent_error && mine != parent;
}

}  // namespace talvo::test
