#include "platform/run/unwaited_process.h"

#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/run/child_exit.h"
#include "platform/run/program_search.h"
#include "platform/run/spawn.h"

namespace talvo::platform {
namespace {

// Without a thread the child stays a zombie until the program ends; nothing
// worse, so the start still counts.
void reap_when_it_ends(int pid) {
  try {
    // Nobody waits for its status: reaping is all that is needed.
    std::thread([pid] { (void)reap_child(pid); }).detach();
  } catch (const std::system_error&) {
  }
}

}  // namespace

std::expected<void, std::string> start_unwaited_process(std::string_view program,
                                                        const std::vector<std::string>& arguments) {
  const std::optional<std::filesystem::path> path = find_program(program);
  if (!path) return std::unexpected(std::string(kProgramNotFound));
  const std::expected<SpawnedChild, std::string> child = spawn(
      *path, arguments, {.output = OutputTarget::callers(), .error = OutputTarget::callers()});
  if (!child) return std::unexpected(child.error());
  reap_when_it_ends(child->pid);
  return {};
}

}  // namespace talvo::platform
