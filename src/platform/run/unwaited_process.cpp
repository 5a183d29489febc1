#include "platform/run/unwaited_process.h"

#include <sys/wait.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/run/program_search.h"
#include "platform/run/spawn.h"

namespace talvo::platform {
namespace {

void wait_for_end(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// Without a thread the child stays a zombie until the program ends; nothing
// worse, so the start still counts.
void reap_when_it_ends(pid_t pid) {
  try {
    std::thread([pid] { wait_for_end(pid); }).detach();
  } catch (const std::system_error&) {
  }
}

}  // namespace

std::expected<void, std::string> start_unwaited_process(std::string_view program,
                                                        const std::vector<std::string>& arguments) {
  const std::optional<std::filesystem::path> path = find_program(program);
  if (!path) return std::unexpected("program not found");
  const std::expected<SpawnedChild, std::string> child = spawn(
      *path, arguments, {.output = OutputTarget::callers(), .error = OutputTarget::callers()});
  if (!child) return std::unexpected(child.error());
  reap_when_it_ends(child->pid);
  return {};
}

}  // namespace talvo::platform
