/*
 * Runs a program in the background and manages its whole process group. `start` spawns it with
 * both output streams appended to one file and keeps its pid. `wait_for_exit` polls `waitpid`
 * every 20 ms and caches the exit code. `stop` sends SIGTERM and then SIGKILL to the negative pid,
 * which targets the group. The destructor stops any child it still holds. A moved-from object
 * holds -1, so it never signals anything.
 */
#include "kit/child_process.h"

#include <signal.h>
#include <sys/wait.h>

#include <thread>
#include <utility>

#include "platform/run/child_exit.h"
#include "platform/run/spawn.h"

namespace talvo::test {

std::expected<ChildProcess, std::string> ChildProcess::start(
    const std::filesystem::path& program, const std::vector<std::string>& arguments,
    const std::filesystem::path& output_file) {
  const platform::OutputTarget to_file = platform::OutputTarget::appended_to(output_file);
  const std::expected<platform::SpawnedChild, std::string> child =
      platform::spawn(program, arguments, {.output = to_file, .error = to_file});
  if (!child) return std::unexpected(program.string() + " : " + child.error());
  return ChildProcess(child->pid);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), exit_code_(other.exit_code_) {}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) stop();
}

std::optional<int> ChildProcess::wait_for_exit(std::chrono::milliseconds wait) {
  // A cached exit code is returned without waiting; a pid of 0 or less means the object was moved
  // from or already stopped.
  if (exit_code_ || pid_ <= 0) return exit_code_;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    int status = 0;
    // With WNOHANG the call returns at once: 0 while the child runs, its pid once it has been
    // reaped.
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      exit_code_ = platform::exit_code_of(status);
      return exit_code_;
    }
    // On error, such as the pid no longer being a child, nothing is cached and no code is
    // returned.
    if (done < 0) return std::nullopt;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

int ChildProcess::stop(std::chrono::milliseconds grace) {
  if (pid_ <= 0) return exit_code_.value_or(-1);
  // The group is surely ours only while its leader has not been waited for:
  // after that its number may belong to someone else.
  if (!exit_code_ && !wait_for_exit(std::chrono::milliseconds(0))) {
    ::kill(-pid_, SIGTERM);
    // The child gets the grace time to end after SIGTERM before SIGKILL is sent to the group.
    if (!wait_for_exit(grace)) {
      ::kill(-pid_, SIGKILL);
      // After SIGKILL, the child is given up to 30 seconds to be reaped.
      wait_for_exit(std::chrono::seconds(30));
    }
  }
  // Cleared so that a second `stop`, or the destructor, does nothing.
  pid_ = -1;
  return exit_code_.value_or(-1);
}

}  // namespace talvo::test
