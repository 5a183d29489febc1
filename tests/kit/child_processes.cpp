/*
 * Reads the children list of every thread under /proc/self/task and joins the pids. If the folder
 * cannot be read, the error code makes the result empty instead of throwing.
 */
#include "kit/child_processes.h"

#include <filesystem>
#include <fstream>

namespace talvo::test {

std::vector<int> own_children() {
  std::vector<int> children;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream list(task.path() / "children");
    for (int pid = 0; list >> pid;) children.push_back(pid);
  }
  return children;
}

}  // namespace talvo::test
